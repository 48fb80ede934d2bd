// Held (parked) order forms of the signed-in member.
import { http } from '@/utils/request'

export const savePendingOrders = ({ data, ordersType, remark, ordersId = '' }) =>
  http.post('system/pending/saveOrders', { data, ordersType, remark, ordersId })
export const listPendingOrders = (ordersType) => http.get('system/pending/listOrders', { ordersType })
// Clearing names every held record of the type explicitly; an empty id alone never deletes.
export const clearPendingOrders = (ordersType) =>
  http.post('system/pending/deleteOrders', { ordersId: '', ordersType, all: true })
