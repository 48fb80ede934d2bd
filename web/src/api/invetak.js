// Stock-takings: list, read, save and the state actions (approve, execute, complete, void).
import { http } from '@/utils/request'

export const listOrders = (query) => http.get('stock/invetak/listOrders', { ...query, origin: 'pc' })
export const getOrders = (ordersId) => http.get('stock/invetak/getOrders', { ordersId })
export const saveOrders = (ordersId, data) => http.post('stock/invetak/saveOrders', { ordersId, data })
export const approvedOrders = (ordersId) => http.post('stock/invetak/approvedOrders', { ordersId })
export const processOrders = (ordersId) => http.post('stock/invetak/processOrders', { ordersId })
export const completeOrders = (ordersId) => http.post('stock/invetak/completeOrders', { ordersId })
export const deleteOrders = (ordersId) => http.post('stock/invetak/deleteOrders', { ordersId })
