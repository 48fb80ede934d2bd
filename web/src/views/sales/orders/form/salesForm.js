// The sales order form's model: defaults, the customer snapshot and its price level,
// loading a stored order (or a held one) into the form and the save payload.
// Money is yuan while the form is open and fen on the wire (the order records' conversions).
import Decimal from 'decimal.js'
import { HEADER_MONEY_FIELDS, makeBizInfo, ordersFromFen, ordersToSave, partyDiscountRate } from '@/utils/orders'

// Set by the back end per line; a copy or a converted advance order is a new document without them.
const SERVER_LINE_KEYS = ['_id', 'line_id', 'stock_cnt', 'sales_goods_cnt']

export function emptyStore() {
  return {
    _id: '',
    name: '',
    contact: '',
    address: '',
    telephone: '',
    sale_grade: 0,
    sale_discount_rate: 10,
    localtion: {},
  }
}

export function defaultSalesForm(memberName = '', now = Date.now()) {
  return {
    orders_date: now,
    orders_no: '',
    store_id: '',
    store: emptyStore(),
    create_uname: memberName,
    create_mid: '',
    create_mname: '',
    remark: '',
    create_remark: '',
    orders_goods: [],
    goods_total_count: 0,
    goods_original_money: 0,
    goods_discount_money: 0,
    goods_total_money: 0,
    orders_extend_fee: 0,
    orders_extend_fees: [],
    orders_discount_money: 0,
    orders_total_money: 0,
    deliver_type: 0,
    deliver_date: now,
  }
}

/** Discount in 折 the customer's price level gives: 8.5, 9, 9.5, the own rate for 9, else 0. */
export const levelDiscount = (store) => new Decimal(partyDiscountRate(store)).div(10).toNumber()

/** The party context handed to every picker below the form. */
export const bizInfoOf = (form) => makeBizInfo({ ...form.store, _id: form.store_id })

/** The snapshot a picked customer leaves in the form. */
export function snapshotOf(customer) {
  const snapshot = emptyStore()
  for (const key of ['_id', 'name', 'contact', 'telephone', 'address']) snapshot[key] = customer?.[key] ?? ''
  snapshot.sale_grade = customer?.sale_grade ?? 0
  snapshot.sale_discount_rate = customer?.sale_discount_rate ?? 10
  // Customer records keep the map position as `location`; documents spell it `localtion`.
  snapshot.localtion = customer?.localtion ?? customer?.location ?? {}
  return snapshot
}

/**
 * The lines of an advance order still to be sold: each quantity less what was sold already;
 * lines with nothing left drop out.
 */
export function remainingLines(lines = []) {
  return lines
    .map((line) => {
      if (line.sales_goods_cnt === undefined || line.sales_goods_cnt === null || line.sales_goods_cnt === '') return line
      const left = Decimal.max(0, new Decimal(Number(line.goods_cnt) || 0).minus(Number(line.sales_goods_cnt) || 0))
      return { ...line, goods_cnt: left.toNumber() }
    })
    .filter((line) => Number(line.goods_cnt) > 0)
}

/** A stored line as a line of a new document: without what the back end set on it. */
export const withoutServerKeys = (line) => {
  const copy = { ...line }
  SERVER_LINE_KEYS.forEach((key) => delete copy[key])
  return copy
}

/**
 * Loads a stored order (fen) over the form (yuan). Returns the lines, still in fen, for the
 * line table's `initData` with conversion.
 * - `keep` "stored" (an edit): the stored date, number, internal remark and fee list are taken over;
 * - `keep` "held" (a held order): the internal remark and fee list the clerk entered come back;
 * - otherwise (a copy, an advance order) the form keeps its own.
 * `fresh` drops what the back end set on each line, for documents saved as new.
 */
export function loadRecord(form, stored, { keep = '', fresh = false } = {}) {
  const record = ordersFromFen(stored)
  form.store_id = record.store_id ?? ''
  form.store = { ...emptyStore(), ...(record.store ?? {}) }
  form.remark = record.remark ?? ''
  form.create_mid = record.create_mid ?? ''
  form.create_mname = record.create_mname ?? ''
  form.create_uname = record.create_uname ?? ''
  form.goods_total_count = record.goods_total_count ?? 0
  for (const key of HEADER_MONEY_FIELDS) form[key] = record[key] ?? 0
  form.deliver_type = record.deliver_type ?? 0
  form.deliver_date = record.deliver_date || Date.now()
  if (record.prepare_id !== undefined) form.prepare_id = record.prepare_id
  if (keep === 'stored') {
    form.orders_date = record.orders_date || form.orders_date
    form.orders_no = record.orders_no ?? ''
  }
  if (keep === 'stored' || keep === 'held') {
    form.create_remark = record.create_remark ?? ''
    form.orders_extend_fees = Array.isArray(record.orders_extend_fees) ? record.orders_extend_fees : []
  }
  return fresh ? record.orders_goods.map(withoutServerKeys) : record.orders_goods
}

/** The body of "sales/orders/saveOrders": the form with the table's lines, header amounts in fen. */
export function toPayload(form, lines, prepareId = '') {
  const data = ordersToSave(form, lines)
  if (!Array.isArray(data.orders_extend_fees)) data.orders_extend_fees = []
  if (prepareId) data.prepare_id = prepareId
  return data
}
