// Payment documents: save, list, read, approve, void, charge off an advance, export.
import { http } from '@/utils/request'

export const createOrders = (data) => http.post('finance/payment/createOrders', { data, ordersId: '' })
export const listOrders = (query) => http.get('finance/payment/listOrders', { ...query, origin: 'pc' })
export const getOrders = (ordersId) => http.get('finance/payment/getOrders', { ordersId })
export const approvedOrders = (ordersId) => http.post('finance/payment/approvedOrders', { ordersId })
export const deleteOrders = (ordersId) => http.post('finance/payment/deleteOrders', { ordersId })
export const chargeOffOrders = (ordersId) => http.post('finance/payment/chargeOffOrders', { ordersId })
export const exportOrders = (query) => http.post('finance/payment/exportOrders', query)
