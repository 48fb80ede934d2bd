// The four trade-document kinds as their pages see them: names, routes, themes, the party, the
// stock direction and the settlement each one opens. Everything the shared detail, list and form
// pages do differently per kind is read from here.
import { PURCHASE_ORDERS_STATUS, PURCHASE_REFUND_STATUS, SALES_ORDERS_STATUS, SALES_REFUND_STATUS } from '@/utils/constant'

const CUSTOMER = { key: 'store', idKey: 'store_id', label: '客户', bizType: 1 }
const SUPPLIER = { key: 'supplier', idKey: 'supplier_id', label: '供应商', bizType: 2 }

const STOCK_OUT = { direction: 'out', label: '出库', all: '全部出库', part: '部分出库', dialog: '选择出库仓库', tab: '出库记录', undo: '撤销出库' }
const STOCK_IN = { direction: 'in', label: '入库', all: '全部入库', part: '部分入库', dialog: '选择入库仓库', tab: '入库记录', undo: '撤销入库' }

const RECEIPT = (settleType) => ({ label: '收款', code: 'receipt-orders-create', path: '/finance/receipt/create', settleType })
const PAYMENT = (settleType, label) => ({ label, code: 'payment-orders-create', path: '/finance/payment/create', settleType })

export const ORDER_KINDS = {
  sales: {
    type: 'sales',
    title: '销售单',
    prefix: 'sales-orders-',
    states: SALES_ORDERS_STATUS,
    party: CUSTOMER,
    // Undoing a stock-out puts the goods back in: the stock-in right alone, and only while no
    // delivery followed (a delivered sale undoes its delivery first).
    stock: { ...STOCK_OUT, codes: ['sales-orders-outstock', 'stock-out'], undoCodes: ['stock-into'], undoStates: [2] },
    settle: RECEIPT(10),
    routes: { form: '/sales/orders/ordersCreate', detail: '/sales/orders/ordersDetail', list: '/sales/orders/ordersList' },
    detailTheme: 'salesOrdersDetail',
    formTheme: 'salesOrdersForm',
    refund: false,
  },
  'sales-refund': {
    type: 'sales-refund',
    title: '销退单',
    prefix: 'sales-refund-',
    states: SALES_REFUND_STATUS,
    party: CUSTOMER,
    // A paid refund (待完成) keeps its stock-in: undoing the payment first brings it back to 已入库.
    stock: { ...STOCK_IN, codes: ['sales-refund-intostock', 'stock-into'], undoCodes: ['stock-into'], undoStates: [2] },
    // Anyone who may open a refund may print it.
    printAlways: true,
    settle: PAYMENT(11, '退款'),
    routes: { form: '/sales/orders/refundCreate', detail: '/sales/orders/refundDetail', list: '/sales/orders/refundList' },
    detailTheme: 'salesRefundDetail',
    formTheme: 'salesRefundForm',
    refund: true,
  },
  purchase: {
    type: 'purchase',
    title: '进货单',
    prefix: 'purchase-orders-',
    states: PURCHASE_ORDERS_STATUS,
    party: SUPPLIER,
    stock: { ...STOCK_IN, codes: ['purchase-orders-intostock', 'stock-into'], undoCodes: ['stock-into', 'purchase-orders-intostock'], undoStates: [2, 3] },
    settle: PAYMENT(20, '付款'),
    routes: { form: '/purchase/orders/ordersCreate', detail: '/purchase/orders/ordersDetail', list: '/purchase/orders/ordersList' },
    detailTheme: 'purchaseOrdersDetail',
    formTheme: 'purchaseOrdersForm',
    refund: false,
  },
  'purchase-refund': {
    type: 'purchase-refund',
    title: '购退单',
    prefix: 'purchase-refund-',
    states: PURCHASE_REFUND_STATUS,
    party: SUPPLIER,
    stock: { ...STOCK_OUT, codes: ['purchase-refund-outstock', 'stock-out'], undoCodes: ['stock-out', 'purchase-refund-outstock'], undoStates: [2, 3] },
    settle: RECEIPT(21),
    routes: { form: '/purchase/orders/refundCreate', detail: '/purchase/orders/refundDetail', list: '/purchase/orders/refundList' },
    detailTheme: 'purchaseRefundDetail',
    formTheme: 'purchaseRefundForm',
    refund: true,
  },
}

export function orderKind(type) {
  const kind = ORDER_KINDS[type]
  if (!kind) throw new Error(`unknown document kind: ${type}`)
  return kind
}

/** The party's id and name on a document (older sales spell them `receiver`). */
export function partyOf(order, type) {
  const { key, idKey } = orderKind(type).party
  const snapshot = order?.[key]?.name ? order[key] : key === 'store' && order?.receiver?.name ? order.receiver : order?.[key]
  return { id: order?.[idKey] || (key === 'store' ? order?.receiver_id : '') || '', name: snapshot?.name ?? '', snapshot: snapshot ?? {} }
}
