// The model of the refund and purchase forms: defaults, the party snapshot, loading a stored document
// and the save payload. Money is yuan while the form is open and fen on the wire.
import Decimal from 'decimal.js'
import { HEADER_MONEY_FIELDS, ordersFromFen, ordersToSave } from '@/utils/orders'
import { orderKind } from '@/utils/orders/kinds'
import { withoutServerKeys } from '../orders/form/salesForm'

const SNAPSHOT_KEYS = ['_id', 'name', 'contact', 'telephone', 'address']

/** The party snapshot a document keeps: id, name, contact, telephone and address. */
export function partySnapshot(party = {}) {
  return Object.fromEntries(SNAPSHOT_KEYS.map((key) => [key, party?.[key] ?? '']))
}

export function defaultForm(type, memberName = '', now = Date.now()) {
  const { party, refund } = orderKind(type)
  const form = {
    orders_date: now,
    orders_no: '',
    [party.idKey]: '',
    [party.key]: { ...partySnapshot(), sale_grade: 0 },
    create_uname: memberName,
    remark: '',
    orders_goods: [],
    goods_total_count: 0,
    goods_original_money: 0,
    goods_discount_money: 0,
    goods_total_money: 0,
    orders_extend_fee: 0,
    orders_extend_fees: [],
    orders_discount_money: 0,
    orders_total_money: 0,
  }
  if (type === 'sales-refund') Object.assign(form, { create_mid: '', create_mname: '' })
  if (refund) Object.assign(form, { reason_type: 10, reason_content: '' })
  return form
}

/**
 * Loads a stored document (fen) over the form (yuan) and answers its lines, still in fen, for the line
 * table's `initData` with conversion. An edit keeps the refund's reason and the sale it was made from;
 * a copy is a new document of its own, its lines without what the back end set on them.
 */
export function loadRecord(type, form, stored, { copy = false } = {}) {
  const { party, refund } = orderKind(type)
  const record = ordersFromFen(stored)
  form[party.idKey] = record[party.idKey] ?? ''
  form[party.key] = { ...form[party.key], ...partySnapshot(record[party.key]) }
  form.orders_date = record.orders_date || form.orders_date
  form.orders_no = record.orders_no ?? ''
  form.remark = record.remark ?? ''
  form.create_uname = record.create_uname ?? ''
  form.goods_total_count = record.goods_total_count ?? 0
  for (const key of HEADER_MONEY_FIELDS) form[key] = record[key] ?? 0
  if (type === 'sales-refund') Object.assign(form, { create_mid: record.create_mid ?? '', create_mname: record.create_mname ?? '' })
  if (refund && !copy) Object.assign(form, { reason_type: record.reason_type ?? 10, reason_content: record.reason_content ?? '' })
  if (record.src_orders_id && !copy) form.src_orders_id = record.src_orders_id
  if (!copy) return record.orders_goods
  return record.orders_goods.map((line) => {
    const { src_line_id: _source, ...fresh } = withoutServerKeys(line)
    return fresh
  })
}

/**
 * A refund of a sale (fen): the sale's customer and salesperson, and each line with what is left to
 * take back of it (sold less what its refunds took), which it may not exceed. Lines with nothing left
 * drop out. Answers the lines for the line table's `initData` with conversion, which makes their
 * amounts for the quantities taken.
 */
export function refundOfSale(form, sale) {
  form.store_id = sale.store_id ?? ''
  form.store = { ...form.store, ...partySnapshot(sale.store) }
  form.src_orders_id = sale._id
  Object.assign(form, { create_mid: sale.create_mid ?? '', create_mname: sale.create_mname ?? '' })
  return (sale.orders_goods ?? []).flatMap((line) => {
    const left = new Decimal(Number(line.goods_cnt) || 0).minus(Number(line.refund_goods_cnt) || 0)
    if (left.lte(0)) return []
    const cnt = left.toNumber()
    return [{ ...withoutServerKeys(line), goods_cnt: cnt, src_line_id: line.line_id, __max_goods_cnt: cnt }]
  })
}

const fen = (value) => new Decimal(Number(value) || 0)

/**
 * The share of a sale's order discount its refunds carry, as a function of a refund's goods total
 * (yuan) to its discount (yuan), or null when the sale has none. Goods worth x of the sale's goods
 * total G carry D × x ÷ G of its discount D, to the fen, counted on from what its refunds took back
 * before at the sale's prices, so that refunds of all of a sale carry exactly D.
 */
export function saleDiscountShare(sale) {
  const discount = fen(sale.orders_discount_money)
  const goods = fen(sale.goods_total_money)
  if (discount.lte(0) || goods.lte(0)) return null
  const upTo = (taken) => (taken.gte(goods) ? discount : discount.times(taken).div(goods).toDecimalPlaces(0, Decimal.ROUND_HALF_UP))
  const before = (sale.orders_goods ?? []).reduce((sum, line) => sum.plus(fen(line.refund_goods_cnt).times(fen(line.goods_price))), new Decimal(0))
  return (goodsTotal) => {
    const taken = Decimal.max(fen(goodsTotal).times(100), 0)
    return upTo(before.plus(taken)).minus(upTo(before)).div(100).toNumber()
  }
}

/**
 * Keeps a form's order discount at `share` of its goods total while the clerk leaves it as it was
 * set, so the discount follows the lines until the clerk enters one of their own.
 */
export function discountFollower(share) {
  let carried = 0
  return (form, goodsTotal) => {
    if (!fen(form.orders_discount_money).eq(carried)) return
    carried = share(goodsTotal)
    form.orders_discount_money = carried
  }
}

/** The save body: the form with the table's lines, header money in fen, the remark also as `orders_remark`. */
export function toPayload(form, lines) {
  const data = ordersToSave(form, lines)
  data.orders_remark = data.remark
  if (!Array.isArray(data.orders_extend_fees)) data.orders_extend_fees = []
  return data
}
