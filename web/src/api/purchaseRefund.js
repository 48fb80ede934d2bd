// Purchase refund actions.
import { http } from '@/utils/request'

export const listOrders = (query) => http.get('purchase/refund/listOrders', query)
