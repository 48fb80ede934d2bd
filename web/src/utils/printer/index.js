// The printing core: printer types, clients and their registry. Each client class registers the
// printer types it serves; a type without one fails with "printer type error".
import { LocalPrintClient } from './localClient'
import { registerPrinterClient } from './registry'
import { PrinterType } from './types'

registerPrinterClient([PrinterType.Local, PrinterType.CloudTrans], (config) => new LocalPrintClient(config))

export * from './types'
export { PrinterClient } from './client'
export { LocalPrintClient } from './localClient'
export { getPrinterById, getPrinterInstance, removePrinter, startPrinterSweep } from './registry'
export { getServiceSecret, setServiceSecret, isValidServiceSecret } from './serviceToken'
