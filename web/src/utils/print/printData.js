// Print data: the back end's print view of a document, shaped into the record a template reads
// (money from fen to yuan texts, amounts in capitals, dates as texts).
import { http } from '@/utils/request'
import { SETTLE_ORDERS_TYPES } from '@/utils/constant'
import { formatDate } from '@/utils/date'
import { cent2yuanToFixed, getTypeName, toBigMoney, toFixed } from '@/utils'

const ACTION_AREAS = {
  sales: 'sales/orders',
  'sales-refund': 'sales/refund',
  purchase: 'purchase/orders',
  'purchase-refund': 'purchase/refund',
  receipt: 'finance/receipt',
  payment: 'finance/payment',
}

const GOODS_TYPES = ['sales', 'sales-refund', 'purchase', 'purchase-refund']

function areaOf(type) {
  if (!Object.hasOwn(ACTION_AREAS, type)) throw new Error(`no support type:${type}`)
  return ACTION_AREAS[type]
}

export const getBizOrders = async (type, ordersId) => http.get(`${areaOf(type)}/getOrders`, { ordersId })

export const getBizOrdersView = async (type, ordersId, params = { vtype: 'print' }) =>
  http.get(`${areaOf(type)}/getOrdersView`, { ordersId, vtype: 'print', ...params })

const isBlank = (value) => value === null || value === undefined || value === ''
const either = (...values) => values.find((value) => !isBlank(value))
const yuan = (fen) => cent2yuanToFixed(isBlank(fen) ? 0 : fen)

const HEADER_MONEY = [
  'goods_discount_money',
  'orders_total_money',
  'orders_discount_money',
  'orders_extend_fee',
  'settle_money',
  'settle_chargeoff_money',
  'settle_discount_money',
  'acsettle_money',
  'unsettle_money',
  'prev_unsettle_money',
  'total_unsettle_money',
]

const SETTLE_MONEY = ['orders_total_money', 'actual_money', 'discount_money', 'total_unsettle_money', 'prev_unsettle_money']

// Every goods document prints its original prices in yuan like its other amounts (purchase lines
// keep them in fen as well, and A4(横版) prints them for purchases too).
function shapeLine(line, index) {
  return {
    searno: index + 1,
    ...line,
    goods_price: yuan(line.goods_price),
    total_money: yuan(line.total_money),
    goods_ori_price: yuan(either(line.goods_ori_price, line.goods_price)),
    total_ori_money: yuan(either(line.total_ori_money, line.total_money)),
    goods_rate: toFixed(either(line.goods_rate, 100)),
  }
}

// Each figure is computed from the document's own fen values, never from a field already converted.
function shapeGoodsDocument(orders) {
  const detail = {
    goods_total_count: either(orders.goods_total_count, orders.orders_goods_count),
    goods_total_money: yuan(either(orders.goods_total_money, orders.orders_total_money)),
    goods_original_money: yuan(either(orders.goods_original_money, orders.goods_total_money)),
    orders_goods: (orders.orders_goods ?? []).map(shapeLine),
    orders_extend_fees: (orders.orders_extend_fees ?? []).map((fee) => ({ ...fee, fee: yuan(fee.fee) })),
  }
  for (const key of HEADER_MONEY) detail[key] = yuan(orders[key])
  detail.orders_total_money_cn = toBigMoney(detail.orders_total_money)
  return detail
}

function shapeSettleDocument(orders) {
  const detail = Object.fromEntries(SETTLE_MONEY.map((key) => [key, yuan(orders[key])]))
  detail.actual_money_cn = toBigMoney(detail.actual_money)
  detail.settle_type_text = getTypeName(SETTLE_ORDERS_TYPES, orders.settle_type)
  return detail
}

/** The PrintData record of one print view. */
export function formatOrdersView(type, view = {}) {
  const orders = view?.orders ?? {}
  const ordersDetail = {
    ...orders,
    orders_date: formatDate(orders.orders_date),
    remark: either(orders.remark, orders.orders_remark) ?? '',
    approved_uname: either(orders.approved_uname, orders.approved_name) ?? '',
    ...(GOODS_TYPES.includes(type) ? shapeGoodsDocument(orders) : shapeSettleDocument(orders)),
  }
  return {
    ordersId: orders._id,
    ordersNo: orders.orders_no,
    ordersType: type,
    ordersDetail,
    company: view?.company ?? {},
    bizInfo: view?.bizInfo || orders.store || orders.supplier || {},
    themeSet: view?.themeSet ?? {},
  }
}
