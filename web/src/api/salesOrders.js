// Sales order actions: the trade-document set, plus delivery and the in-place updates of a sale.
import { http } from '@/utils/request'
import { tradeOrdersActions } from './tradeActions'

export const {
  listOrders,
  getOrders,
  saveOrders,
  exportOrders,
  deleteOrders,
  approvedOrders,
  completeOrders,
  cancelOrders,
  applyStockOrders,
} = tradeOrdersActions('sales/orders')
export const deliverOrders = (ordersId, extra = {}) => http.post('sales/orders/deliverOrders', { ordersId, ...extra })
export const updateOrders = (ordersId, upDatas) => http.post('sales/orders/updateOrders', { ordersId, upDatas })
