// Settlement lines: built from picked open orders, clamped to their open amount, spread by an amount.
// Amounts on a line are fen (from the order) except `inputValue`, the edited amount in yuan; every
// sum goes through Decimal so 0.1 + 0.2 yuan is exactly 0.3.
import Decimal from 'decimal.js'
import { centsToYuan, roundTo, yuanToCents } from '@/utils/money'

const dec = (value) => {
  if (value === null || value === undefined || value === '') return new Decimal(0)
  try {
    return new Decimal(value)
  } catch {
    return new Decimal(0)
  }
}

/** Σ of the values in yuan (or fen), exact; missing values count 0. */
export const sumOf = (values) => roundTo(values.reduce((sum, value) => sum.plus(dec(value)), new Decimal(0)), 3)

/** The lines' Σ `inputValue` in yuan. */
export const sumInput = (lines) => sumOf((lines ?? []).map((line) => line.inputValue))

/** The line of a picked order; `ordersType` wins over the order's own when given. */
export function lineFromOrder(order, ordersType) {
  const unsettle = Number(order.unsettle_money) || 0
  return {
    orders_id: order._id,
    orders_no: order.orders_no,
    orders_date: order.orders_date,
    orders_type: ordersType || order.orders_type,
    orders_goods_cnt: order.goods_total_count ?? order.total_goods_count ?? 0,
    orders_total_money: Number(order.orders_total_money) || 0,
    settled_state: order.settle_state,
    settled_money: sumOf([order.settle_money, order.settle_chargeoff_money, order.settle_discount_money]),
    unsettle_money: unsettle,
    settle_money: unsettle,
    inputValue: centsToYuan(unsettle),
    remark: '',
    error: false,
  }
}

/** Appends new lines, then puts the lines with a negative open amount first (each group keeps its order). */
export function appendLines(lines, added) {
  const all = [...lines, ...added]
  return [...all.filter((line) => line.unsettle_money < 0), ...all.filter((line) => !(line.unsettle_money < 0))]
}

/**
 * A line's edited amount held to [0, open amount]; a line with a negative open amount is forced back
 * to it. Returns the new `inputValue` and whether it had to be corrected downwards.
 */
export function clampLine(line) {
  let fen = dec(yuanToCents(line.inputValue))
  if (fen.lte(0)) fen = new Decimal(0)
  const open = dec(line.unsettle_money).toDecimalPlaces(3)
  const corrected = fen.gt(open)
  if (corrected) fen = open
  return { inputValue: centsToYuan(fen.toNumber()), corrected }
}

/**
 * Spreads `amount` (yuan) over the lines in order by their open amounts: full lines while it lasts,
 * the rest on the next one, and 0 — marked — on every line after it ran out.
 */
export function prependSettleMoney(lines, amount) {
  let rest = dec(amount)
  for (const line of lines) {
    line.error = false
    const open = dec(centsToYuan(line.unsettle_money))
    if (rest.isZero()) {
      line.inputValue = 0
      line.error = true
    } else if (open.lte(rest)) {
      line.inputValue = open.toNumber()
      rest = rest.minus(open)
    } else {
      line.inputValue = roundTo(rest, 3)
      rest = new Decimal(0)
    }
  }
  return lines
}

/**
 * "清除优惠": spreads the amount over the lines' current values in order. A line whose value fits
 * keeps it, the first that does not gets what is left, every later line 0.
 */
export function spreadAmount(lines, amount) {
  let rest = dec(amount)
  for (const line of lines) {
    const value = dec(line.inputValue)
    if (value.lte(rest)) {
      rest = rest.minus(value)
    } else if (rest.gt(0)) {
      line.inputValue = roundTo(rest, 3)
      rest = new Decimal(0)
    } else {
      line.inputValue = 0
    }
  }
  return lines
}

/** Marks the lines whose amount is 0 (or below when `orBelow`); true when any was marked. */
export function markZeroLines(lines, { orBelow = false } = {}) {
  let marked = false
  for (const line of lines) {
    const value = dec(line.inputValue)
    line.error = orBelow ? value.lte(0) : value.isZero()
    marked ||= line.error
  }
  return marked
}

const SENT_FIELDS = ['orders_id', 'orders_no', 'orders_date', 'orders_type', 'orders_goods_cnt', 'orders_total_money', 'unsettle_money', 'remark']

/** A line as the back end takes it: the sent fields, `settle_money` in fen from the edited amount. */
export function lineToSave(line) {
  const saved = Object.fromEntries(SENT_FIELDS.map((key) => [key, line[key]]))
  saved.remark = saved.remark ?? ''
  saved.settle_money = yuanToCents(line.inputValue)
  return saved
}
