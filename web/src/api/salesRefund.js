// Sales refund actions.
import { http } from '@/utils/request'

export const listOrders = (query) => http.get('sales/refund/listOrders', query)
