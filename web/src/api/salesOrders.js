// Sales order actions the order form calls: read one order and save (create or edit) one.
import { http } from '@/utils/request'

export const getOrders = (ordersId) => http.get('sales/orders/getOrders', { ordersId })
export const saveOrders = (ordersId, data) => http.post('sales/orders/saveOrders', { ordersId, data })
