// Transfers between warehouses: list, read, save and the state actions (approve, execute, complete, void).
import { http } from '@/utils/request'

export const listOrders = (query) => http.get('stock/transfer/listOrders', { ...query, origin: 'pc' })
export const getOrders = (ordersId) => http.get('stock/transfer/getOrders', { ordersId })
export const saveOrders = (ordersId, data) => http.post('stock/transfer/saveOrders', { ordersId, data })
export const approvedOrders = (ordersId) => http.post('stock/transfer/approvedOrders', { ordersId })
export const processOrders = (ordersId) => http.post('stock/transfer/processOrders', { ordersId })
export const completeOrders = (ordersId) => http.post('stock/transfer/completeOrders', { ordersId })
export const deleteOrders = (ordersId) => http.post('stock/transfer/deleteOrders', { ordersId })
