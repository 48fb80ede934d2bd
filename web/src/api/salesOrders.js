// Sales order actions: list, read one order and save (create or edit) one.
import { http } from '@/utils/request'

export const getOrders = (ordersId) => http.get('sales/orders/getOrders', { ordersId })
export const saveOrders = (ordersId, data) => http.post('sales/orders/saveOrders', { ordersId, data })
export const listOrders = (query) => http.get('sales/orders/listOrders', query)
