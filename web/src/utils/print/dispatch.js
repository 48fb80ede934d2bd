// Sending a rendering to a printer, by the printer's type: rendered HTML to the local print service,
// a PDF of all pages (uploaded) to the Cainiao print component, one PNG per page to a cloud printer.
import printLockCss from 'vue-plugin-hiprint/dist/print-lock.css?raw'
import { uniCloud } from '@/cloud'
import { PrinterType, isLocalServiceType } from '@/utils/printer/types'
import { captureElement, createPdf, panelsOf, papersOf } from './capture'
import { createPrintTemplate, paperOf, printRecords, releaseTemplate } from './render'

export const NO_DEVICE = '请选择打印设备，或者使用【浏览器打印】'
export const PDF_UPLOAD_FAILED = '生成PDF文件失败， 请检查网络或重试'
// A job handed on whose outcome the page does not learn then: the courier print component reports
// it later (`onProgress`); a cloud printer's job goes to the back end for its vendor, and nothing
// reports it back.
export const SUBMITTED = 'submitted'

// The library's own print style sheet goes in front of the pages, so the service lays them out
// as the preview shows them.
const libraryStyles = () => `<style>${printLockCss}</style>`

function offsetsOf(template, offsets = {}) {
  const paper = paperOf(template)
  const pick = (key) => offsets[key] ?? paper[key]
  return Object.fromEntries(['leftOffset', 'topOffset'].map((key) => [key, pick(key)]).filter(([, value]) => value !== undefined && value !== null))
}

async function printOnService(client, device, template, records, offsets) {
  const paper = paperOf(template)
  const job = await createPrintTemplate(template)
  try {
    return await client.printTemplate(job, printRecords(template, records), {
      printer: device.name,
      client: device.clientId ?? '',
      title: `${Date.now()}.pdf`,
      pageSize: { width: paper.width * 1000, height: paper.height * 1000 },
      ...offsetsOf(template, offsets),
      styleHandler: libraryStyles,
    })
  } finally {
    releaseTemplate(job)
  }
}

async function printOnCainiao(client, device, template, root, onProgress) {
  const images = []
  for (const panel of panelsOf(root)) for (const page of papersOf(panel)) images.push(await captureElement(page, 'jpg'))
  const name = `${Date.now()}.pdf`
  const file = new File([createPdf(images, paperOf(template)).output('blob')], name, { type: 'application/pdf' })
  const uploaded = await uniCloud.uploadTempFile({ file, cloudPath: 'temp-print-file' }).catch(() => null)
  if (!uploaded?.fileID) throw new Error(PDF_UPLOAD_FAILED)
  client.doPrintPdf({ url: uploaded.fileID }, { printer: device.name, client: device.clientId ?? '', preview: false }, onProgress)
  return SUBMITTED
}

async function printOnCloud(client, device, root) {
  const options = { printerId: client.printerId, deviceId: device.name }
  if (client.type === PrinterType.LkCloudPrint) Object.assign(options, { devicePort: device.port, driverName: device.driver_name })
  for (const panel of panelsOf(root)) {
    for (const page of papersOf(panel)) await client.doPrintImage({ dataUrl: await captureElement(page, 'png') }, options)
  }
  return SUBMITTED
}

/**
 * Prints what the renderer shows. `root` is the rendering (for the printers that take images),
 * `records` and `template` what it was rendered from (the local service renders them again).
 * Resolves when the job is done, or with SUBMITTED when it was handed on (see SUBMITTED).
 */
export async function printRendering({ client, device, template, records, root, offsets, onProgress }) {
  if (isLocalServiceType(client.type)) return printOnService(client, device, template, records, offsets)
  if (client.type === PrinterType.CnPrint) return printOnCainiao(client, device, template, root, onProgress)
  if ([PrinterType.CnCloudPrint, PrinterType.LkCloudPrint].includes(client.type)) return printOnCloud(client, device, root)
  throw new Error('printer type error')
}
