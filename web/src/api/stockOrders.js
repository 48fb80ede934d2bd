// Stock document actions: list, read, book into or out of stock, approve and void.
import { http } from '@/utils/request'

export const listOrders = (query) => http.get('stock/orders/listOrders', query)
export const getOrders = (ordersId) => http.get('stock/orders/getOrders', { ordersId })
export const intoOrders = (data) => http.post('stock/orders/intoOrders', { data })
export const outOrders = (data) => http.post('stock/orders/outOrders', { data })
export const approvedOrders = (ordersId) => http.post('stock/orders/approvedOrders', { ordersId })
export const deleteOrders = (ordersId) => http.post('stock/orders/deleteOrders', { ordersId })
