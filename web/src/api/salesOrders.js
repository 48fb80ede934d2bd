// Sales order actions: the trade-document set, plus delivery and the in-place updates of a sale.
import { http } from '@/utils/request'
import { tradeOrdersActions } from './tradeActions'

export default {
  ...tradeOrdersActions('sales/orders'),
  deliverOrders: (ordersId, extra = {}) => http.post('sales/orders/deliverOrders', { ordersId, ...extra }),
  updateOrders: (ordersId, upDatas) => http.post('sales/orders/updateOrders', { ordersId, upDatas }),
}
