// The printing core: printer types, clients and their registry. Each client class registers the
// printer types it serves; a type without one fails with "printer type error".
import { CainiaoPrintClient } from './cainiaoClient'
import { CainiaoCloudPrintClient, LkCloudPrintClient } from './cloudClients'
import { LocalPrintClient } from './localClient'
import { registerPrinterClient } from './registry'
import { PrinterType } from './types'

registerPrinterClient([PrinterType.Local, PrinterType.CloudTrans], (config) => new LocalPrintClient(config))
registerPrinterClient([PrinterType.CnPrint], (config) => new CainiaoPrintClient(config))
registerPrinterClient([PrinterType.CnCloudPrint], (config) => new CainiaoCloudPrintClient(config))
registerPrinterClient([PrinterType.LkCloudPrint], (config) => new LkCloudPrintClient(config))

export * from './types'
export { PrinterClient } from './client'
export { LocalPrintClient } from './localClient'
export { CainiaoPrintClient } from './cainiaoClient'
export { CainiaoCloudPrintClient, LkCloudPrintClient } from './cloudClients'
export { WsClient } from './wsClient'
export { getPrinterById, getPrinterInstance, removePrinter, startPrinterSweep } from './registry'
export { getServiceSecret, setServiceSecret, isValidServiceSecret } from './serviceToken'
