// Transfers between accounts: list, read, save, approve, void.
import { http } from '@/utils/request'

export const listTransfer = (query) => http.get('finance/transfer/listOrders', query)
export const getTransfer = (ordersId) => http.get('finance/transfer/getOrders', { ordersId })
export const saveTransfer = (data, ordersId = '') => http.post('finance/transfer/saveOrders', { data, ordersId })
export const approveTransfer = (ordersId) => http.post('finance/transfer/approvedOrders', { ordersId })
export const deleteTransfer = (ordersId) => http.post('finance/transfer/deleteOrders', { ordersId })
