// Reading one trade document of any kind (sales, sales refund, purchase, purchase refund) by its type.
import { http } from '@/utils/request'

const PREFIX = {
  sales: 'sales/orders',
  'sales-refund': 'sales/refund',
  purchase: 'purchase/orders',
  'purchase-refund': 'purchase/refund',
}

export const isTradeOrdersType = (ordersType) => Object.hasOwn(PREFIX, ordersType)

export function getTradeOrders(ordersType, ordersId) {
  if (!isTradeOrdersType(ordersType)) return Promise.reject(new Error('单据类型错误'))
  return http.get(`${PREFIX[ordersType]}/getOrders`, { ordersId })
}
