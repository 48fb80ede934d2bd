import { currentLabel, inShell, invoke, listen, UNSUPPORTED } from './bridge'

// Shell event raised when a window gains focus.
export const FOCUS_EVENT = 'window-focus'

function ownWindow(operation) {
  if (!inShell()) return Promise.reject(new Error(UNSUPPORTED))
  return invoke(`plugin:window|${operation}`, { label: currentLabel() })
}

export const toggleWindowMaximize = () => ownWindow('toggle_maximize')
export const minimizeWindow = () => ownWindow('minimize')
export const closeWindow = () => ownWindow('close')

export async function shellOpen(path) {
  try {
    await invoke('plugin:shell|open', { path })
  } catch {
    // refused or unavailable: nothing to open
  }
}

/** Opens an outside address with the system handler in the shell, or a new browser tab. */
export function openExternal(url) {
  if (inShell()) return shellOpen(url)
  window.open(url, '_blank', 'noopener')
  return Promise.resolve()
}

function createWindow(options) {
  return invoke('plugin:webview|create_webview_window', { options: { parent: currentLabel(), ...options } })
}

/** Opens `url` in the window "webWin"; a second call while it is open fails quietly. */
export async function openWebWindow(url, options = {}) {
  try {
    await createWindow({ label: 'webWin', url, center: true, width: 800, height: 600, ...options })
  } catch {
    // the label is taken, or the shell refused
  }
}

export async function windowExists(label) {
  const labels = await invoke('plugin:window|get_all_windows')
  return Array.isArray(labels) && labels.includes(label)
}

const PRINT_STYLES = `
  @page { margin: 0; }
  body { margin: 0; font-family: SimSun, 'WenQuanYi Micro Hei', serif; font-size: 9pt; line-height: 9.75pt; }
  .hiprint-printPaper { position: relative; overflow: hidden; page-break-after: always; }
  .hiprint-printPaper:last-child { page-break-after: avoid; }
  .hiprint-printPanel { box-sizing: border-box; }
  .hiprint-printElement-text, .hiprint-printElement-longText { white-space: pre-wrap; word-break: break-all; }
  .hiprint-printElement-table { border-collapse: collapse; }
  .hiprint-printElement-table td, .hiprint-printElement-table th { padding: 0; }
`

const PRINT_SCRIPT = `
  window.addEventListener('load', function () {
    setTimeout(function () {
      window.addEventListener('afterprint', function () { setTimeout(function () { window.close() }, 100) }, { once: true })
      window.print()
    }, 300)
  })
`

const PRINT_TEMPLATE = `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>打印模板预览</title>
<link rel="stylesheet" media="print" href="static/css/print-lock.css?v=2">
<link rel="stylesheet" href="static/css/print-lock.css?v=2">
<style>${PRINT_STYLES}</style>
<script>${PRINT_SCRIPT}</script>
</head><body>{{html}}</body></html>`

export function printDocument(html) {
  // A function replacement: "$" sequences in the fragment stay literal.
  return PRINT_TEMPLATE.replace('{{html}}', () => html ?? '')
}

/** Prints an HTML fragment in its own window "printWindow", replacing one left open. */
export async function printHtml2(html) {
  try {
    if (await windowExists('printWindow')) await invoke('plugin:window|close', { label: 'printWindow' })
    const url = URL.createObjectURL(new Blob([printDocument(html)], { type: 'text/html' }))
    await createWindow({
      label: 'printWindow',
      url,
      title: '打印窗口',
      width: 800,
      height: 600,
      visible: true,
      decorations: true,
      alwaysOnTop: true,
    })
    // Focus comes back to it after the print dialog: then it has served its purpose.
    const stop = await listen(FOCUS_EVENT, 'printWindow', () => {
      stop?.()
      URL.revokeObjectURL(url)
      invoke('plugin:window|close', { label: 'printWindow' }).catch(() => {})
    })
  } catch {
    // printing is best effort; the shell may refuse
  }
}
