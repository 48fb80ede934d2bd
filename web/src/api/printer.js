// Printer and print template actions of the printing pages.
import { http } from '@/utils/request'

export const listTemplate = (query = {}) => http.get('system/printer/listTemplate', query)
export const updateTemplateOptions = (id, data) => http.post('system/printer/updateTemplateOptions', { id, data })
export const listPrinter = (query = {}) => http.get('system/printer/listPrinter', query)
export const savePrinter = (id, data) => http.post('system/printer/savePrinter', { data, id: id ?? '', version: 'v2' })
export const deletePrinter = (printerId) => http.post('system/printer/deletePrinter', { printerId })
export const getPrinter = (printerId, data = {}) => http.get('system/printer/getPrinter', { printerId, data })
export const getPrinterVerifyCode = (deviceId) => http.post('system/printer/getPrinterVerifyCode', { data: { deviceId } })
