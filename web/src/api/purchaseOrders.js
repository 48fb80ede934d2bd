// Purchase order actions: the trade-document set.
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
} = tradeOrdersActions('purchase/orders')
