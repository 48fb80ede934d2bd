// Printer and print template actions of the printing pages.
import { http } from '@/utils/request'

export const listTemplate = (query = {}) => http.get('system/printer/listTemplate', query)
export const saveTemplate = (id, data) => http.post('system/printer/saveTemplate', { data, id: id ?? '' })
export const deleteTemplate = (id) => http.post('system/printer/deleteTemplate', { id })
export const updateTemplateOptions = (id, data) => http.post('system/printer/updateTemplateOptions', { id, data })
export const listPrinter = (query = {}) => http.get('system/printer/listPrinter', query)
export const savePrinter = (id, data) => http.post('system/printer/savePrinter', { data, id: id ?? '', version: 'v2' })
export const deletePrinter = (printerId) => http.post('system/printer/deletePrinter', { printerId })
export const getPrinter = (printerId, data = {}) => http.get('system/printer/getPrinter', { printerId, data })
export const getPrinterVerifyCode = (deviceId) => http.post('system/printer/getPrinterVerifyCode', { data: { deviceId } })
export const doPrint = (printerId, data) => http.post('system/printer/doPrint', { printerId, data })
export const getPrinterTasks = (printerId, data) => http.get('system/printer/getPrinterTasks', { printerId, data })
export const getPrinterConfig = (printerId) => http.get('system/printer/getPrinterConfig', { printerId })
export const getPrinterDevices = (printerId) => http.get('system/printer/getPrinterDevices', { printerId })
