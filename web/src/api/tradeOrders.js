// The action module of each trade document kind by its type, and reading one document of any kind.
import salesOrders from './salesOrders'
import salesRefund from './salesRefund'
import purchaseOrders from './purchaseOrders'
import purchaseRefund from './purchaseRefund'

const BY_TYPE = {
  sales: salesOrders,
  'sales-refund': salesRefund,
  purchase: purchaseOrders,
  'purchase-refund': purchaseRefund,
}

export const isTradeOrdersType = (ordersType) => Object.hasOwn(BY_TYPE, ordersType)

/** The action module of a document type. */
export function tradeApi(ordersType) {
  if (!isTradeOrdersType(ordersType)) throw new Error('单据类型错误')
  return BY_TYPE[ordersType]
}

export function getTradeOrders(ordersType, ordersId) {
  if (!isTradeOrdersType(ordersType)) return Promise.reject(new Error('单据类型错误'))
  return BY_TYPE[ordersType].getOrders(ordersId)
}
