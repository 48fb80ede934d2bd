// Printing through the window's own print dialog. Inside the desktop shell the pages go to a print
// window of their own (its web view's print operation: paper through CUPS, or a PDF file); in a
// browser to a sandboxed frame of the page, which runs nothing of the page's and can reach nothing.
import printLockCss from 'vue-plugin-hiprint/dist/print-lock.css?raw'
import { inShell } from '@/utils/desktop/bridge'
import { printDocument, printHtml2 } from '@/utils/desktop/windows'

export const BROWSER_PRINT_WAIT_MS = 2000

const FRAME_ID = 'qz-print-frame'

/** The pages with the paper size and the library's print styles in front of them. */
export function printFragment(html, paper) {
  const size = paper ? `@page { size: ${paper.width}mm ${paper.height}mm; margin: 0; }` : ''
  return `<style>${size}</style><style>${printLockCss}</style>${html}`
}

function printInFrame(fragment) {
  document.getElementById(FRAME_ID)?.remove()
  const frame = document.createElement('iframe')
  frame.id = FRAME_ID
  frame.setAttribute('sandbox', 'allow-modals allow-scripts')
  frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden'
  frame.srcdoc = printDocument(fragment)
  document.body.appendChild(frame)
}

/** Resolves when the print has been handed over, and after 2 s at the latest. */
export function printInBrowser(html, paper) {
  const fragment = printFragment(html, paper)
  const handed = inShell() ? printHtml2(fragment) : Promise.resolve(printInFrame(fragment))
  return Promise.race([handed, new Promise((resolve) => setTimeout(resolve, BROWSER_PRINT_WAIT_MS))])
}
