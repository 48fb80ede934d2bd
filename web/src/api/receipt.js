// Receipt documents: save, list, read, approve, void, charge off an advance, export.
import { http } from '@/utils/request'

export const createOrders = (data) => http.post('finance/receipt/createOrders', { data, ordersId: '' })
export const listOrders = (query) => http.get('finance/receipt/listOrders', { ...query, origin: 'pc' })
export const getOrders = (ordersId) => http.get('finance/receipt/getOrders', { ordersId })
export const approvedOrders = (ordersId) => http.post('finance/receipt/approvedOrders', { ordersId })
export const deleteOrders = (ordersId) => http.post('finance/receipt/deleteOrders', { ordersId })
export const chargeOffOrders = (ordersId) => http.post('finance/receipt/chargeOffOrders', { ordersId })
export const exportOrders = (query) => http.post('finance/receipt/exportOrders', query)
