// A trade document as its detail page shows it: older spellings resolved, id lists present, and the
// figures of its totals and settlement with the formulas they come from. Money stays in fen.
import { cent2yuanToFixed, formatDate } from '@/utils'
import { DELIVER_TYPES, REFUND_REASONS } from '@/utils/constant'
import { orderKind, partyOf } from './kinds'

const ID_LISTS = ['settle_orders_ids', 'deliver_orders_ids', 'stock_orders_ids', 'refund_orders_ids']
const present = (value) => value !== undefined && value !== null && value !== ''
const firstOf = (...values) => values.find(present)

export function normalizeOrder(type, data) {
  const order = { ...data }
  const { key, idKey } = orderKind(type).party
  const party = partyOf(order, type)
  order[idKey] = party.id
  // A refund without a named customer shows an empty snapshot; purchases keep theirs as loaded.
  if (key === 'store') order.store = party.snapshot?.name ? party.snapshot : type === 'sales' ? (order.store ?? {}) : {}
  order.remark = firstOf(order.remark, order.orders_remark) ?? ''
  order.goods_total_count = firstOf(order.goods_total_count, order.orders_goods_count) ?? 0
  order.goods_total_money = firstOf(order.goods_total_money, order.orders_total_money) ?? 0
  order.goods_original_money = firstOf(order.goods_original_money, order.goods_total_money) ?? 0
  order.goods_discount_money = firstOf(order.goods_discount_money) ?? 0
  for (const list of ID_LISTS) order[list] = Array.isArray(order[list]) ? order[list] : []
  if (!order.stock_orders_ids.length && order.rel_stock_id) order.stock_orders_ids = [order.rel_stock_id]
  order.orders_goods = Array.isArray(order.orders_goods) ? order.orders_goods : []
  return order
}

/** Fen as yuan text: three decimals, or two when the third is 0. */
export const yuanText = (fen) => cent2yuanToFixed(fen ?? 0)

/** 总计金额: 商品金额 + 其他费用 − 整单优惠 = 订单金额. */
export const totalFormula = (order) => [
  { label: '商品金额', value: yuanText(order.goods_total_money) },
  { value: '+' },
  { label: '其他费用', value: yuanText(order.orders_extend_fee) },
  { value: '-' },
  { label: '整单优惠', value: yuanText(order.orders_discount_money) },
  { value: '=' },
  { label: '订单金额', value: yuanText(order.orders_total_money) },
]

/** 已结金额: 实结金额 + 优惠金额 + 核销金额 = 已结金额. */
export const settledFormula = (order) => [
  { label: '实结金额', value: yuanText(order.settle_money) },
  { value: '+' },
  { label: '优惠金额', value: yuanText(order.settle_discount_money) },
  { value: '+' },
  { label: '核销金额', value: yuanText(order.settle_chargeoff_money) },
  { value: '=' },
  { label: '已结金额', value: yuanText(order.onsettle_money) },
]

/** The money summary under the lines. */
export const moneySummary = (order) => [
  { label: '原价金额', value: yuanText(order.goods_original_money) },
  { label: '折扣优惠', value: yuanText(order.goods_discount_money) },
  { label: '商品金额', value: yuanText(order.goods_total_money) },
  { label: '其他费用', value: yuanText(order.orders_extend_fee) },
  { label: '整单优惠', value: yuanText(order.orders_discount_money) },
  { label: '订单金额', value: yuanText(order.orders_total_money), strong: true },
]

/** 基本信息: the party with its contact, the date, the maker, the salesperson and the approver when present. */
export function basicItems(type, order) {
  const sales = orderKind(type).party.key === 'store'
  const party = partyOf(order, type)
  return [
    { label: sales ? '开单客户' : '供应商', value: party.name },
    present(party.snapshot.contact) && { label: '联系人', value: party.snapshot.contact },
    present(party.snapshot.telephone) && { label: '联系电话', value: party.snapshot.telephone },
    { label: '开单日期', value: formatDate(order.orders_date) },
    { label: '制单人', value: order.create_uname },
    sales && present(order.create_mname) && { label: '业务员', value: order.create_mname },
    present(order.approved_name) && { label: '审核人', value: order.approved_name },
  ].filter(Boolean)
}

/** 发货信息 of a sale: the kind; for 商家配送 and 物流快递 also the date and the address. */
export function deliverItems(order) {
  const type = Number(order.deliver_type) || 0
  const items = [{ label: '发货方式', value: DELIVER_TYPES.find((item) => item.value === type)?.name ?? '无' }]
  if (type !== 1 && type !== 2) return items
  const store = order.store ?? {}
  items.push(
    { label: '发货日期', value: order.deliver_date ? formatDate(order.deliver_date, 'YYYY-MM-DD') : '' },
    { label: '联 系 人', value: store.contact ?? '' },
    { label: '联系电话', value: store.telephone ?? '' },
    { label: '省市地区', value: (store.regions ?? []).join(' / ') },
  )
  if (present(store.address)) items.push({ label: '详细地址', value: store.address })
  return items
}

/** 退货说明 of a refund: the reason by name, and the text for 其他. */
export function reasonItems(order) {
  const type = Number(order.reason_type)
  const items = [{ label: '退货原因', value: REFUND_REASONS.find((item) => item.value === type)?.name ?? '' }]
  if (type === 99) items.push({ label: '退货说明', value: order.reason_content || '无' })
  return items
}
