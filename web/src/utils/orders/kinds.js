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

// Prefix, routes, themes and the refund flag follow from the type: "sales" is the sales folder's
// orders, "sales-refund" its refunds. `own` holds the rest: title, states, party, stock, settle.
function tradeKind(type, own) {
  const [folder, doc = 'orders'] = type.split('-')
  const page = (name) => `/${folder}/orders/${doc}${name}`
  const theme = `${folder}${doc[0].toUpperCase()}${doc.slice(1)}`
  return {
    type,
    prefix: `${folder}-${doc}-`,
    // The states whose undo steps back to 2 and leaves the stock alone.
    stepBack: [],
    ...own,
    routes: { form: page('Create'), detail: page('Detail'), list: page('List') },
    detailTheme: `${theme}Detail`,
    formTheme: `${theme}Form`,
    refund: doc === 'refund',
  }
}

export const ORDER_KINDS = {
  sales: tradeKind('sales', {
    title: '销售单',
    states: SALES_ORDERS_STATUS,
    party: CUSTOMER,
    // Undoing a stock-out puts the goods back in: the stock-in right alone, and only while no
    // delivery followed (a delivered sale undoes its delivery first).
    stock: { ...STOCK_OUT, codes: ['sales-orders-outstock', 'stock-out'], undoCodes: ['stock-into'], undoStates: [2] },
    stepBack: [3, 4],
    settle: RECEIPT(10),
  }),
  'sales-refund': tradeKind('sales-refund', {
    title: '销退单',
    states: SALES_REFUND_STATUS,
    party: CUSTOMER,
    // A paid refund (待完成) keeps its stock-in: undoing the payment first brings it back to 已入库.
    stock: { ...STOCK_IN, codes: ['sales-refund-intostock', 'stock-into'], undoCodes: ['stock-into'], undoStates: [2] },
    // Anyone who may open a refund may print it.
    printAlways: true,
    settle: PAYMENT(11, '退款'),
  }),
  purchase: tradeKind('purchase', {
    title: '进货单',
    states: PURCHASE_ORDERS_STATUS,
    party: SUPPLIER,
    // A paid purchase (待完成) steps back to 已入库 first, its stock kept.
    stock: { ...STOCK_IN, codes: ['purchase-orders-intostock', 'stock-into'], undoCodes: ['stock-into', 'purchase-orders-intostock'], undoStates: [2] },
    stepBack: [3, 4],
    settle: PAYMENT(20, '付款'),
  }),
  'purchase-refund': tradeKind('purchase-refund', {
    title: '购退单',
    states: PURCHASE_REFUND_STATUS,
    party: SUPPLIER,
    // As a sales refund's: a paid one (待完成) keeps its stock-out until its receipt is undone.
    stock: { ...STOCK_OUT, codes: ['purchase-refund-outstock', 'stock-out'], undoCodes: ['stock-out', 'purchase-refund-outstock'], undoStates: [2] },
    settle: RECEIPT(21),
  }),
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
