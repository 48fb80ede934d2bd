// Order documents between the wire (fen) and the forms (yuan). Lines follow one money-key
// rule both ways (every key ending price/money/amount), so a field converted on loading is
// exactly the field converted back on saving and nothing grows ×100 across round trips.
import { toRaw } from 'vue'
import Decimal from 'decimal.js'
import { centsToYuan, mapMoneyFields, yuanToCents } from '@/utils/money'
import { cloneData } from '@/utils/common'
import { dec, isEmptyLine, round } from './lines'

export const HEADER_MONEY_FIELDS = Object.freeze([
  'goods_original_money',
  'goods_discount_money',
  'goods_total_money',
  'orders_discount_money',
  'orders_extend_fee',
  'orders_total_money',
])

const LEVEL_RATES = { 0: 0, 1: 85, 2: 90, 3: 95 }

/** The price-level discount of a customer in percent of the price (0: standard price). */
export function partyDiscountRate(store) {
  const grade = Number(store?.sale_grade ?? 0)
  if (grade === 9) return round(dec(store.sale_discount_rate).times(10), 3)
  return LEVEL_RATES[grade] ?? 0
}

/** The party context a document form provides as `bizInfo`. */
export function makeBizInfo(store, type = 'store') {
  return { _id: store?._id ?? '', name: store?.name ?? '', discount_rate: partyDiscountRate(store), type }
}

const copy = (value) => cloneData(toRaw(value))

function convertHeader(target, fn) {
  HEADER_MONEY_FIELDS.forEach((key) => {
    if (key in target) target[key] = fn(target[key])
  })
  if (Array.isArray(target.orders_extend_fees)) {
    target.orders_extend_fees = target.orders_extend_fees.map((fee) =>
      fee && typeof fee === 'object' && 'fee' in fee ? { ...fee, fee: fn(fee.fee) } : fee,
    )
  }
  return target
}

const dropWorkingKeys = (entry) =>
  entry && typeof entry === 'object' ? Object.fromEntries(Object.entries(entry).filter(([key]) => !key.startsWith('__'))) : entry

/** One line ready for the wire: working keys dropped, quantity a number, money in fen. */
export function lineToSave(line) {
  const out = dropWorkingKeys(copy(line))
  for (const list of ['snlist', 'bnlist']) {
    if (Array.isArray(out[list])) out[list] = out[list].map(dropWorkingKeys)
  }
  if (typeof out.goods_cnt === 'string') out.goods_cnt = Number(out.goods_cnt) || 0
  return mapMoneyFields(out, yuanToCents)
}

export const linesToSave = (lines) => (lines ?? []).filter((line) => !isEmptyLine(line)).map(lineToSave)

export const lineFromFen = (line) => mapMoneyFields(copy(line), centsToYuan)
export const linesFromFen = (lines) => (lines ?? []).map(lineFromFen)

/** A stored document as a form edits it: header money in yuan, older spellings resolved. */
export function ordersFromFen(orders) {
  const { orders_goods: lines, ...header } = copy(orders ?? {})
  convertHeader(header, centsToYuan)
  if (!header.store?.name && header.receiver?.name) header.store = header.receiver
  if (!header.store_id && header.receiver_id) header.store_id = header.receiver_id
  if (!header.create_mid && header.sale_manid) header.create_mid = header.sale_manid
  if (!header.remark && header.orders_remark) header.remark = header.orders_remark
  if (header.goods_total_count === undefined && header.orders_goods_count !== undefined) {
    header.goods_total_count = header.orders_goods_count
  }
  return { ...header, orders_goods: lines ?? [] }
}

/** The discount held within [0, goods total]; apply on every change of the goods total. */
export function capDiscount(discount, goodsTotalMoney) {
  const cap = Decimal.max(dec(goodsTotalMoney), 0)
  return Decimal.min(Decimal.max(dec(discount), 0), cap).toNumber()
}

/** Header amounts in yuan from the table's totals, the fee and the discount. */
export function headerTotals({ goodsTotalMoney = 0, goodsOriginalMoney = 0, fee = 0, discount = 0 } = {}) {
  const goods = round(goodsTotalMoney, 3)
  const original = round(goodsOriginalMoney, 3)
  const feeValue = round(fee, 3)
  const discountValue = round(capDiscount(discount, goods), 3)
  return {
    goods_total_money: goods,
    goods_original_money: original,
    goods_discount_money: Decimal.max(dec(original).minus(goods), 0).toNumber(),
    orders_extend_fee: feeValue,
    orders_discount_money: discountValue,
    orders_total_money: dec(goods).plus(feeValue).minus(discountValue).toNumber(),
  }
}

/**
 * The header totals from the line table's totals (yuan), the fee and the discount. The discount is
 * held within the goods total on every call, so no change of the lines leaves the order below zero.
 */
export function applyTotals(form, totals) {
  if (totals) form.goods_total_count = Number(totals.goodsTotalCount) || 0
  Object.assign(
    form,
    headerTotals({
      goodsTotalMoney: totals ? totals.goodsTotalMoney : form.goods_total_money,
      goodsOriginalMoney: totals ? totals.goodsOriginalMoney : form.goods_original_money,
      fee: form.orders_extend_fee,
      discount: form.orders_discount_money,
    }),
  )
}

/** The save payload: header money to fen, `lines` as the table's `getResultData()` gives them. */
export function ordersToSave(form, lines) {
  const { orders_goods: _ignored, ...header } = copy(form ?? {})
  convertHeader(header, yuanToCents)
  return { ...header, orders_goods: lines ?? [] }
}
