// The order line engine: lines from picked goods, recomputation, totals and the rules the
// line table applies when a price, rate, unit or quantity is left. Money here is yuan;
// every step is decimal arithmetic rounded half away from zero.
import Decimal from 'decimal.js'
import { centsToYuan, MAX_PRICE } from '@/utils/money'
import { getStorePrice } from '@/utils/unit'
import { initRowData } from './valueFuncs'

const isEmpty = (value) => value === '' || value === null || value === undefined
export const dec = (value) => {
  if (isEmpty(value) || typeof value === 'boolean') return new Decimal(0)
  try {
    return new Decimal(value)
  } catch {
    return new Decimal(0)
  }
}
export const round = (value, digits = 3) => dec(value).toDecimalPlaces(digits, Decimal.ROUND_HALF_UP).toNumber()
// "a, else b": the first operand that is not empty and not zero.
const orElse = (...values) => values.find((value) => !dec(value).isZero()) ?? 0

export const MAX_RATE = 999
export const MIN_RATE = 0.01

export function mainPriceField(ordersType = 'sales') {
  return ['purchase', 'purchase-refund', 'stock-orders'].includes(ordersType) ? 'bid_price' : 'price'
}

export function emptyLine() {
  return {
    goods_id: '',
    goods_sku_id: '',
    goods_name: '',
    goods_img: '',
    goods_no: '',
    goods_spec: '',
    goods_unit: '',
    remark: '',
    goods_cnt: 0,
    goods_price: 0,
    total_money: 0,
  }
}

export const isEmptyLine = (line) => !line?.goods_name

/** The price (fen) a sales line gets at the party's level when the picker named none. */
export function levelPrice(record, basePrice, bizInfo) {
  if (bizInfo?.type !== 'store') return basePrice
  if (record.is_store_price) return getStorePrice(record, Number(record.scale) || 1)
  const rate = dec(bizInfo.discount_rate)
  if (rate.gt(0)) return round(dec(basePrice).times(rate).div(100), 3)
  return basePrice
}

// Original price and rate of a line whose price is set; an original of 0 takes the price.
function setRate(line, oriYuan) {
  const ori = dec(oriYuan)
  if (ori.isZero()) {
    line.goods_ori_price = dec(line.goods_price).toNumber()
    line.goods_rate = 100
    return
  }
  line.goods_ori_price = ori.toNumber()
  line.goods_rate = dec(line.goods_price).gt(0) ? round(dec(line.goods_price).times(100).div(ori), 2) : 100
}

/**
 * A line from a picked goods (`PickedGoodsLine`). `kind` is "", "return" or "exchange";
 * `shown` tells whether the table shows the rate or the original price; `columns` are the
 * shown theme columns whose initial values come from the record.
 */
export function lineFromPicked(picked, { kind = '', priceField = 'price', shown = {}, bizInfo, columns = [] } = {}) {
  const base = orElse(picked[priceField], picked.price)
  const hasMain = Object.hasOwn(picked, 'main_price')
  const lineFen = hasMain ? (isEmpty(picked.main_price) ? 0 : picked.main_price) : levelPrice(picked, base, bizInfo)
  const line = {
    goods_id: picked._id,
    goods_sku_id: picked.sku_id ?? '',
    goods_img: picked.img || '',
    goods_no: picked.code ?? '',
    goods_name: picked.name,
    goods_unit: picked.unit ?? '',
    goods_spec: picked.spec ?? '',
    goods_cnt: isEmpty(picked.goods_num) || dec(picked.goods_num).isZero() ? 1 : Number(picked.goods_num),
    goods_price: centsToYuan(lineFen),
    remark: picked.remark || '',
  }
  if (picked.gift) {
    line.gift = picked.gift
    line.remark = '赠品'
  }
  if (kind === 'return') {
    line.biz_type = 'return'
    line.reverse = true
    line.goods_cnt = -Math.abs(line.goods_cnt)
    if (!picked.remark) line.remark = picked.gift ? '退赠品' : '退货'
  } else if (kind === 'exchange') {
    line.biz_type = 'exchange'
    if (!picked.remark) line.remark = '换货'
  }
  if (shown.rate || shown.ori) {
    if (line.gift) {
      line.goods_ori_price = centsToYuan(base)
      line.goods_rate = 0
    } else setRate(line, centsToYuan(base))
  }
  line.trace_type = picked.trace_type ?? 0
  return { ...emptyLine(), ...initRowData(picked, columns), ...line }
}

/** The lines an exchange adds: first the goods coming back, then the goods going out. */
export function exchangeLines(line) {
  return [{ ...line, goods_cnt: -Math.abs(line.goods_cnt), reverse: true, remark: '退回' }, line]
}

/**
 * Amounts of one line from its quantity and prices (computed columns run after this). The original
 * amount follows too wherever the line carries one, shown or not: a line taken from another
 * document, a copy or a held form keeps it from a table that showed it, and the back end refuses
 * one that no longer matches the quantity.
 */
export function recomputeLine(line, shown = {}) {
  if (line.reverse) line.goods_cnt = dec(line.goods_cnt).abs().neg().toNumber()
  line.total_money = round(dec(line.goods_cnt).times(dec(line.goods_price)), 3)
  if (shown.ori || !isEmpty(line.total_ori_money)) {
    line.total_ori_money = round(dec(line.goods_cnt).times(dec(orElse(line.goods_ori_price, line.goods_price))), 3)
  }
  return line
}

const r3 = (value) => dec(value).toDecimalPlaces(3, Decimal.ROUND_HALF_UP)

/** Totals of all lines; empty lines count with their zeros. */
export function sumTotals(lines) {
  let count = new Decimal(0)
  let original = new Decimal(0)
  let goods = new Decimal(0)
  for (const line of lines) {
    count = count.plus(r3(line.goods_cnt))
    original = original.plus(r3(line.total_ori_money))
    goods = goods.plus(r3(line.total_money))
  }
  const discount = Decimal.max(original.minus(goods), 0)
  return {
    goodsTotalCount: count.toNumber(),
    goodsOriginalMoney: original.toNumber(),
    goodsDiscountMoney: discount.toNumber(),
    goodsTotalMoney: goods.toNumber(),
  }
}

// A typed price held non-negative and within MAX_PRICE; says what it changed.
function heldPrice(value, label) {
  const typed = dec(value)
  if (typed.abs().gt(MAX_PRICE)) return { value: MAX_PRICE, warning: `${label}不能超过最大值${MAX_PRICE}` }
  const held = round(typed.abs(), 3)
  return { value: held, warning: typed.lt(0) ? `${label}不能为负数，已改为${held}` : '' }
}

// The rules for a left price, rate or original price change the line in place and return what
// they corrected in the clerk's typing ("" when nothing), for the table to say.

/** Leaving the original price: it becomes the line's price, at rate 100. */
export function blurOriPrice(line) {
  const { value, warning } = heldPrice(orElse(line.goods_ori_price, line.goods_price), '原价')
  line.goods_rate = 100
  line.goods_ori_price = value
  line.goods_price = value
  return warning
}

/** Leaving the rate: held within 0.01–999 and applied to the original price. */
export function blurRate(line) {
  const typed = dec(line.goods_rate)
  const rate = Decimal.max(Decimal.min(typed, MAX_RATE), MIN_RATE)
  line.goods_rate = round(rate, 2)
  line.goods_price = round(dec(orElse(line.goods_ori_price, line.goods_price)).times(line.goods_rate).div(100), 3)
  if (typed.gt(MAX_RATE)) return `折扣不能超过${MAX_RATE}%`
  return typed.lt(MIN_RATE) ? `折扣不能低于${MIN_RATE}%` : ''
}

/** Leaving the price: with a rate or original price shown, the rate follows the price. */
export function blurPrice(line, shown = {}) {
  const held = heldPrice(line.goods_price, '单价')
  line.goods_price = held.value
  if (!(shown.rate || shown.ori)) return held.warning
  const ori = round(dec(orElse(line.goods_ori_price, line.goods_price)).abs(), 3)
  if (dec(ori).isZero()) {
    line.goods_ori_price = line.goods_price
    line.goods_rate = 100
    return held.warning
  }
  line.goods_ori_price = ori
  const rate = dec(line.goods_price).times(100).div(ori)
  if (rate.lte(MAX_RATE)) {
    line.goods_rate = round(rate, 3)
    return held.warning
  }
  line.goods_rate = MAX_RATE
  line.goods_price = round(dec(ori).times(MAX_RATE).div(100), 3)
  return `单价不能超过原价的${MAX_RATE}%，已改为${line.goods_price}`
}

/**
 * A new unit on a picked line: its price from the goods (main price × unit scale, or the
 * SKU row of that option and unit). Returns false when the goods has no such unit.
 */
export function changeUnit(line, goods, unit, { priceField = 'price', shown = {} } = {}) {
  const entry = (goods?.unit_list ?? []).find((item) => item.unit === unit)
  if (!entry) return false
  const row = (goods.sku_datas ?? []).find((sku) => sku.name === line.goods_spec && sku.unit === unit)
  const fen = row ? dec(row[priceField]) : round(dec(goods[priceField]).times(dec(entry.scale || 1)), 3)
  const yuan = centsToYuan(fen)
  line.goods_unit = unit
  if (shown.rate || shown.ori) {
    const rate = isEmpty(line.goods_rate) ? 100 : line.goods_rate
    line.goods_ori_price = yuan
    line.goods_rate = rate
    line.goods_price = round(dec(yuan).times(dec(rate)).div(100), 3)
  } else line.goods_price = yuan
  return true
}

/** Holds the quantity within the line's limits; returns the warning, or "". */
export function clampQty(line) {
  const qty = dec(line.goods_cnt)
  if (!isEmpty(line.__max_goods_cnt) && qty.gt(dec(line.__max_goods_cnt))) {
    line.goods_cnt = dec(line.__max_goods_cnt).toNumber()
    return `不能超过最大值${line.goods_cnt}`
  }
  if (!isEmpty(line.__min_goods_cnt) && qty.lt(dec(line.__min_goods_cnt))) {
    line.goods_cnt = dec(line.__min_goods_cnt).toNumber()
    return `不能低于最小值${line.goods_cnt}`
  }
  return ''
}

/** A free-text line from an import row (prices in yuan). */
export function lineFromImportRow(row) {
  const qty = isEmpty(row.goods_cnt) ? 0 : Number(row.goods_cnt)
  const price = isEmpty(row.goods_price) ? 0 : Number(row.goods_price)
  return {
    goods_name: row.goods_name,
    goods_no: row.goods_no ?? '',
    goods_spec: row.goods_spec ?? '',
    goods_unit: row.goods_unit ?? '',
    goods_cnt: qty,
    goods_ori_price: isEmpty(row.goods_ori_price) ? price : Number(row.goods_ori_price),
    goods_rate: isEmpty(row.goods_rate) ? 100 : Number(row.goods_rate),
    goods_price: price,
    total_money: isEmpty(row.total_money) ? round(dec(price).times(qty), 3) : Number(row.total_money),
    remark: row.remark ?? '',
  }
}
