// The actions every trade document kind (sales, sales refund, purchase, purchase refund) shares,
// made once per action folder; each kind's module (salesOrders.js ...) is its set.
import { http } from '@/utils/request'

/** The shared actions of one folder ("sales/orders", "purchase/refund", ...). */
export function tradeOrdersActions(folder) {
  const act = (action) => (ordersId, extra = {}) => http.post(`${folder}/${action}`, { ordersId, ...extra })
  return {
    listOrders: (query) => http.get(`${folder}/listOrders`, { ...query, origin: 'pc' }),
    getOrders: (ordersId) => http.get(`${folder}/getOrders`, { ordersId }),
    saveOrders: (ordersId, data, extra = {}) => http.post(`${folder}/saveOrders`, { ordersId, data, ...extra }),
    exportOrders: (query) => http.post(`${folder}/exportOrders`, { ...query, origin: 'pc', version: 'v2' }),
    deleteOrders: act('deleteOrders'),
    approvedOrders: act('approvedOrders'),
    completeOrders: act('completeOrders'),
    cancelOrders: act('cancelOrders'),
    applyStockOrders: (ordersId, warehouse, extra = {}) =>
      http.post(`${folder}/applyStockOrders`, { ordersId, warehouseId: warehouse._id, warehouseName: warehouse.name, ...extra }),
  }
}
