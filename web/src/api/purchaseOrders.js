// Purchase order actions.
import { http } from '@/utils/request'

export const listOrders = (query) => http.get('purchase/orders/listOrders', query)
