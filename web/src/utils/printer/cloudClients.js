// Cloud printers: the page hands each job to the back end (system/printer/doPrint), which passes
// it to the printer's vendor. CainiaoCloudPrintClient serves cn-cloud-print (one device: the
// printer itself), LkCloudPrintClient serves lk-cloud-print (a printer box with the devices the
// back end lists). Neither holds a connection; a back-end refusal is the caller's error.
import { doPrint as sendToCloud, getPrinterDevices } from '@/api/printer'
import { newUuid } from '@/utils/common'
import { PrinterClient } from './client'

export const INVALID_IMAGE = 'Invalid image data'

// The fixed layout a Cainiao cloud printer prints waybills with.
const WAYBILL_CONFIG = Object.freeze({
  needMiddleLogo: false,
  horizontalCoordinate: 0,
  verticalCoordinate: 0,
  needBottomLogo: false,
  orientation: 'normal',
  needTopLogo: true,
})

/** The Base64 part of an image data URL. */
function imageContent(dataUrl) {
  if (typeof dataUrl !== 'string' || !dataUrl.startsWith('data:image')) throw new Error(INVALID_IMAGE)
  return dataUrl.slice(dataUrl.indexOf(',') + 1)
}

const newTaskId = () => `job-${newUuid()}`

class CloudPrintClient extends PrinterClient {
  constructor(config = {}) {
    super(config, { timeout: 10000 })
    this.isConnected = true
  }

  reconnect(callback) {
    callback?.()
  }

  async send(job, options = {}) {
    await sendToCloud(options.printerId ?? this.printerId, job)
    return true
  }
}

export class CainiaoCloudPrintClient extends CloudPrintClient {
  async getDevices() {
    this.setDevices([{ name: this.deviceId, deviceId: this.deviceId, status: 'available', isDefault: true }])
    return this.devices
  }

  doPrint(data, options = {}) {
    return this.send({ taskId: newTaskId(), ...data, printerId: options.printerId ?? '', deviceId: options.deviceId ?? '' }, options)
  }

  async doPrintImage({ dataUrl } = {}, options) {
    const documents = [{ documentID: Date.now(), content: imageContent(dataUrl) }]
    return this.doPrint({ printType: 'imagePrint', firstDocumentNumber: 1, totalDocumentCount: 1, documents }, options)
  }

  doPrintWaybill(waybills, options) {
    const documents = waybills.map(({ printData = {} }) => ({
      printData: { data: JSON.stringify(printData.data ?? {}), templateUrl: printData.templateURL },
      config: { ...WAYBILL_CONFIG },
    }))
    return this.doPrint({ printType: 'templatePrint', firstDocumentNumber: 1, totalDocumentCount: documents.length, documents }, options)
  }
}

export class LkCloudPrintClient extends CloudPrintClient {
  constructor(config) {
    super(config)
    this.jobTaskNotifyCallbacks = new Map()
  }

  async getDevices(refresh = false) {
    if (!refresh && this.devices.length) return this.devices
    const answer = await getPrinterDevices(this.printerId)
    this.setDevices(Array.isArray(answer?.data) ? answer.data : [])
    return this.devices
  }

  async doPrint(data, options = {}, onProgress) {
    const { deviceId, devicePort, driverName } = options
    const job = { taskId: newTaskId(), ...data, deviceId, options: { deviceId, devicePort, driverName } }
    await this.send(job, options)
    if (onProgress) this.jobTaskNotifyCallbacks.set(job.taskId, onProgress)
    return true
  }

  async doPrintImage({ dataUrl } = {}, options, onProgress) {
    const documents = [{ documentID: Date.now(), content: { image: imageContent(dataUrl), type: 'jpeg' } }]
    return this.doPrint({ printType: 'imagePrint', firstDocumentNumber: 1, totalDocumentCount: 1, documents }, options, onProgress)
  }

  destroy() {
    super.destroy()
    this.jobTaskNotifyCallbacks.clear()
  }
}
