// Charge-off documents: save, list, read, approve, void.
import { http } from '@/utils/request'

// The document travels beside its empty id, as the receipt and payment forms send theirs.
export const createOrders = (data) => http.post('finance/chargeoff/createOrders', { data, ordersId: '' })
export const listOrders = (query) => http.get('finance/chargeoff/listOrders', { ...query, origin: 'pc' })
export const getOrders = (ordersId) => http.get('finance/chargeoff/getOrders', { ordersId })
export const approvedOrders = (ordersId) => http.post('finance/chargeoff/approvedOrders', { ordersId })
export const deleteOrders = (ordersId) => http.post('finance/chargeoff/deleteOrders', { ordersId })
