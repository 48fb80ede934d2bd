// CainiaoPrintClient: printers of type cn-print, reached through the Cainiao print component, a
// program on the user's machine that takes JSON commands over a WebSocket. Requests go through
// the job queue one at a time: "getPrinters" ends by the reply of its requestID, "print" by the
// reply of its taskID. A print call returns at once; its outcome comes to the caller's progress
// callback only: the component's "notifyPrintResult" reports (rendered, printed, failed), and a
// refused or unanswered print as "failed" with its message.
import { newUuid } from '@/utils/common'
import { PrinterClient } from './client'
import { PrintTaskStatus } from './types'
import { WsClient } from './wsClient'

export const SEND_FAILED = '发送打印指令失败, 请检查打印组件是否启动'
const RECONNECT_CHECK_MS = 500

const DEFAULTS = Object.freeze({
  serverUrl: '',
  printType: 'html',
  paperSize: 'A4',
  orientation: 'portrait',
  margins: { top: 10, right: 10, bottom: 10, left: 10 },
  timeout: 10000,
})

const request = (cmd, fields = {}) => ({ requestID: newUuid(), version: '1.0', cmd, ...fields })

/** The printers a "getPrinters" reply lists, as devices. */
function devicesOf({ printers, defaultPrinter } = {}) {
  return (Array.isArray(printers) ? printers : [])
    .filter((printer) => typeof printer?.name === 'string' && printer.name)
    .map((printer) => ({ ...printer, isDefault: printer.name === defaultPrinter }))
}

export class CainiaoPrintClient extends PrinterClient {
  constructor(config = {}) {
    super(config, DEFAULTS)
    const options = { ...DEFAULTS, ...config }
    Object.assign(this, { printType: options.printType, paperSize: options.paperSize, orientation: options.orientation, margins: options.margins })
    this.jobTaskNotifyCallbacks = new Map()
    this.wsClient = new WsClient({ url: this.serverUrl })
    this.#listen()
    this.wsClient.connect()
  }

  #listen() {
    const ws = this.wsClient
    ws.on('open', () => {
      this.isConnected = true
      this.runNextJob()
    })
    ws.on('close', () => {
      this.isPrinting = false
      this.isConnected = false
    })
    ws.on('error', () => {
      this.isPrinting = false
    })
    ws.onMessage('print', ({ taskID, status, msg }) => {
      this.callbackJobTask({ jobId: taskID, success: status === 'success', message: msg || '打印失败' })
    })
    ws.onMessage('notifyPrintResult', ({ taskID, printer, taskStatus, printStatus }) => {
      this.#notify(taskID, { printer, status: taskStatus, details: printStatus })
    })
    ws.onMessage('getPrinters', ({ requestID, printers, defaultPrinter }) => {
      this.callbackJobTask({ jobId: requestID, success: true, data: { printers, defaultPrinter } })
    })
  }

  #notify(taskID, report) {
    const callback = this.jobTaskNotifyCallbacks.get(taskID)
    if (!callback) return
    if (report.status === PrintTaskStatus.PRINTED || report.status === PrintTaskStatus.FAILED) this.jobTaskNotifyCallbacks.delete(taskID)
    try {
      callback({ taskID, ...report })
    } catch {
      // the caller's display is its own affair
    }
  }

  /** Sends a request as a queued job ending by the reply whose id is `jobId`. */
  #sendRequest(jobId, message) {
    return this.sendJobTask({
      jobId,
      run: () => {
        if (!this.wsClient.send(message)) throw new Error(SEND_FAILED)
      },
    })
  }

  async getDevices(refresh = false) {
    if (!refresh && this.devices.length) return this.devices
    await this.doWhenConnected()
    const message = request('getPrinters')
    const reply = await this.#sendRequest(message.requestID, message)
    this.setDevices(devicesOf(reply?.data))
    return this.devices
  }

  reconnect(callback, tries = 3) {
    if (this.wsClient.isConnected) return callback()
    if (tries <= 0) return this.wsClient.disconnect()
    this.wsClient.connect()
    setTimeout(() => this.reconnect(callback, tries - 1), RECONNECT_CHECK_MS)
  }

  /** Queues the task and returns true at once; the outcome reaches `onProgress` only. */
  doPrint(taskData, options = {}, onProgress) {
    const jobId = this.generateJobId()
    const task = { ...taskData, taskID: jobId, printer: options.printer ?? '', preview: options.preview ?? false, previewType: options.previewType ?? 'pdf' }
    if (onProgress) this.jobTaskNotifyCallbacks.set(jobId, onProgress)
    this.#sendRequest(jobId, request('print', { task })).catch((error) => {
      this.#notify(jobId, { printer: task.printer, status: PrintTaskStatus.FAILED, message: error?.message || '打印失败' })
    })
    return true
  }

  doPrintPdf({ url }, options, onProgress) {
    const documents = [{ documentID: Date.now(), contents: [{ data: {}, templateURL: url }] }]
    return this.doPrint({ printType: 'dirctPrint', documents }, options, onProgress)
  }

  doPrintImage({ url }, options, onProgress) {
    const documents = [{ documentID: String(Date.now()), contents: [{ data: {}, templateURL: url }] }]
    return this.doPrint({ printType: 'dirctPrint', firstDocumentNumber: 1, totalDocumentCount: 1, documents }, options, onProgress)
  }

  /** Waybills of the courier platform: one document each, one "print" request for all. */
  doPrintWaybill(waybills, options, onProgress) {
    const documents = waybills.map(({ waybillCode, printData = {} }) => ({
      documentID: waybillCode,
      contents: [{ data: printData.data ?? {}, templateURL: printData.templateURL, signature: printData.signature ?? '' }],
    }))
    return this.doPrint({ printType: 'templatePrint', firstDocumentNumber: 1, totalDocumentCount: documents.length, documents }, options, onProgress)
  }

  // Offered for the component's own settings; nothing in the system sends them.
  getTaskStatus(taskID) {
    return this.wsClient.send(request('getTaskStatus', { taskID }))
  }

  getPrinterConfig() {
    return this.wsClient.send(request('getPrinterConfig'))
  }

  setPrinterConfig(printer) {
    return this.wsClient.send(request('setPrinterConfig', { printer }))
  }

  /** Pending prints still report "failed" (打印任务被清空) before their callbacks go. */
  destroy() {
    const callbacks = this.jobTaskNotifyCallbacks
    super.destroy()
    this.wsClient.disconnect()
    Promise.resolve().then(() => callbacks.clear())
  }
}
