// Printer records and their connection types. The display names live in the shared catalogue
// (PRINTER_TYPE_OPTIONS); the built-in printers are never stored by the back end.
import { PRINTER_TYPE_OPTIONS } from '@/utils/constant'
import { getTypeName } from '@/utils/common'

export { PRINTER_TYPE_OPTIONS }

export const PrinterType = Object.freeze({
  Local: 'local',
  CloudTrans: 'cloud-trans',
  Cloud: 'cloud',
  CnPrint: 'cn-print',
  CnCloudPrint: 'cn-cloud-print',
  LkCloudPrint: 'lk-cloud-print',
})

export const PrintTaskStatus = Object.freeze({
  INIT: 'init',
  RENDERED: 'rendered',
  PRINTING: 'printing',
  FAILED: 'failed',
  PRINTED: 'printed',
})

export const DEFAULT_PRINTER_ID = 'default'
export const CAINIAO_PRINTER_ID = 'cainiao-default'

export const DEFAULT_PRINTER = Object.freeze({
  _id: DEFAULT_PRINTER_ID,
  type: PrinterType.Local,
  name: '默认打印',
  serverUrl: 'ws://localhost:17521',
  deviceId: '',
  state: 1,
})

export const CAINIAO_PRINTER = Object.freeze({
  _id: CAINIAO_PRINTER_ID,
  type: PrinterType.CnPrint,
  name: '菜鸟打印',
  serverUrl: 'ws://localhost:13528',
  deviceId: '',
  state: 1,
})

export const BUILTIN_PRINTERS = Object.freeze([DEFAULT_PRINTER, CAINIAO_PRINTER])

export const printerTypeName = (type) => getTypeName(PRINTER_TYPE_OPTIONS, type)

/** Types whose jobs go to the local print service (or its relay) as rendered HTML. */
export const isLocalServiceType = (type) => !type || type === PrinterType.Local || type === PrinterType.CloudTrans
