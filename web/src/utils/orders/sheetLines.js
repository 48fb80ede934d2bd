// Lines of transfers and stock-takings: made from a picked goods, recomputed when a quantity
// or price is left, summed, and converted between the form (yuan) and the wire (fen).
// Every step is decimal arithmetic rounded half away from zero.
import Decimal from 'decimal.js'
import { centsToYuan, mapMoneyFields, yuanToCents } from '@/utils/money'

export const SHEET_KINDS = ['transfer', 'invetak']

const dec = (value) => {
  if (value === '' || value === null || value === undefined || typeof value === 'boolean') return new Decimal(0)
  try {
    return new Decimal(value)
  } catch {
    return new Decimal(0)
  }
}
const round = (value, digits = 3) => dec(value).toDecimalPlaces(digits, Decimal.ROUND_HALF_UP).toNumber()
// "a, else b": the first value that is set and not zero.
const orElse = (...values) => values.find((value) => !dec(value).isZero()) ?? 0

export function emptySheetLine() {
  return {
    goods_id: '',
    goods_sku_id: '',
    goods_name: '',
    goods_img: '',
    goods_no: '',
    goods_spec: '',
    goods_unit: '',
    stock_cnt: 0,
    goods_cnt: 0,
    goods_price: 0,
    total_money: 0,
    remark: '',
  }
}

export const hasGoods = (line) => !!line?.goods_name

/** Difference and amount (stock-taking) or amount (transfer) of one line, in place. */
export function recomputeSheetLine(line, kind) {
  if (kind === 'invetak') line.goods_cnt = round(dec(line.actual_cnt).minus(dec(line.stock_cnt)), 2)
  line.total_money = round(dec(line.goods_cnt).times(dec(line.goods_price)), 3)
  return line
}

/**
 * A line from a picked goods row (goods picker, SKU dialog or multi-pick dialog). The goods'
 * stock comes in base units and is shown in the line's unit; the picker's cost is already the
 * unit's.
 */
export function sheetLineFromPicked(picked, kind) {
  const count = dec(picked.goods_num).isZero() ? 1 : Number(picked.goods_num)
  const scale = dec(picked.scale).gt(0) ? dec(picked.scale) : new Decimal(1)
  const line = {
    ...emptySheetLine(),
    goods_id: picked._id,
    goods_sku_id: picked.sku_id ?? '',
    goods_img: picked.img || '',
    goods_no: picked.code ?? '',
    goods_name: picked.name,
    goods_unit: picked.unit ?? '',
    goods_spec: picked.spec ?? '',
    goods_price: centsToYuan(orElse(picked.cost_price, picked.main_price)),
    stock_cnt: round(dec(picked.stock_num).div(scale), 3),
    trace_type: picked.trace_type ?? 0,
  }
  if (kind === 'invetak') line.actual_cnt = count
  else line.goods_cnt = count
  return recomputeSheetLine(line, kind)
}

const sum = (lines, pick) => lines.reduce((total, line) => total.plus(dec(pick(line))), new Decimal(0))

/** Transfer totals: { totalCount, totalMoney } (yuan). */
export function transferTotals(lines) {
  const goods = lines.filter(hasGoods)
  return {
    totalCount: round(sum(goods, (l) => l.goods_cnt), 3),
    totalMoney: round(sum(goods, (l) => l.total_money), 3),
  }
}

/** Stock-taking totals: counts as absolute values, the shortage amount negative (yuan). */
export function invetakTotals(lines) {
  const over = lines.filter((l) => hasGoods(l) && dec(l.goods_cnt).gt(0))
  const short = lines.filter((l) => hasGoods(l) && dec(l.goods_cnt).lt(0))
  return {
    overageCount: round(sum(over, (l) => l.goods_cnt), 2),
    overageMoney: round(sum(over, (l) => l.total_money), 3),
    shortageCount: round(sum(short, (l) => l.goods_cnt).abs(), 2),
    shortageMoney: round(sum(short, (l) => l.total_money), 3),
  }
}

/** Summary row: column sums rounded to 3 decimals. */
export function summaryRow(lines, fields) {
  return Object.fromEntries(fields.map((field) => [field, round(sum(lines.filter(hasGoods), (l) => l[field]), 3)]))
}

/** Lines as the server sends them → form lines (money in yuan). */
export const sheetLinesFromFen = (lines = []) => mapMoneyFields(lines.map((line) => ({ ...line })), centsToYuan)

/** Form lines → the lines sent on save: goods lines only, money in fen. */
export function sheetLinesToSave(lines, kind) {
  return mapMoneyFields(
    lines.filter(hasGoods).map((line) => recomputeSheetLine({ ...line }, kind)),
    yuanToCents,
  )
}

/** The header fields that carry money, per kind. */
export const HEADER_MONEY = {
  transfer: ['orders_total_money'],
  invetak: ['overage_money', 'shortage_money'],
}

export function headerToFen(form, kind) {
  const out = { ...form }
  for (const key of HEADER_MONEY[kind]) out[key] = yuanToCents(out[key])
  return out
}

export function headerFromFen(record, kind) {
  const out = { ...record }
  for (const key of HEADER_MONEY[kind]) out[key] = centsToYuan(out[key])
  return out
}
