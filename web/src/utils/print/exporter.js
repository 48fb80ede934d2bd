// PDF and PNG export of a rendering: all documents in one file, or one file per document, named
// after the current time in milliseconds (ms.pdf, ms-1.pdf, …). Inside the desktop shell files go
// through its save dialog; in a browser they are downloads.
import { snapdom } from '@zumer/snapdom'
import { inShell } from '@/utils/desktop/bridge'
import { downloadFile } from '@/utils/desktop/files'
import { downloadUrl } from '@/utils/file'
import { captureElement, createPdf, panelsOf, papersOf } from './capture'

async function saveBlob(blob, name) {
  if (inShell()) await downloadFile(new Uint8Array(await blob.arrayBuffer()), name)
  else await downloadUrl(blob, name)
}

async function panelPdf(panels, paper) {
  const images = []
  for (const panel of panels) for (const page of papersOf(panel)) images.push(await captureElement(page, 'jpg'))
  return createPdf(images, paper).output('blob')
}

async function pngOf(element) {
  // One PNG of any height: the library encodes past the canvas size limits in pieces.
  const capture = await snapdom(element, { scale: 2, dpr: 1, backgroundColor: '#ffffff', exclude: ['.main-view'], excludeMode: 'remove' })
  return capture.toBlob({ type: 'png' })
}

/** The files an export writes, in order: `{ name, make }` with `make` giving the file's Blob. */
export function exportFiles(root, paper, { type, separate = false }, now = Date.now()) {
  const panels = panelsOf(root)
  const pdf = type === 'PDF'
  if (!separate) return [{ name: `${now}.${pdf ? 'pdf' : 'png'}`, make: () => (pdf ? panelPdf(panels, paper) : pngOf(root)) }]
  return panels.map((panel, i) => ({
    name: `${now}-${i + 1}.${pdf ? 'pdf' : 'png'}`,
    make: () => (pdf ? panelPdf([panel], paper) : pngOf(panel)),
  }))
}

/** Writes the export's files one after another; a failure names the kind of file. */
export async function exportRendering(root, paper, options) {
  try {
    for (const file of exportFiles(root, paper, options)) await saveBlob(await file.make(), file.name)
  } catch (error) {
    const what = options.type === 'PDF' ? '生成Pdf文档失败' : '生成图片文件失败'
    throw new Error(`${what}：${error?.message ?? error}`)
  }
}
