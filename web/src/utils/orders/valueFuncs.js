// Computed columns of a column theme: the registered value functions, the initial cell
// values taken from a goods record, and the evaluation of a line's computed columns in
// dependency order (unregistered functions go to the back end in one call).
import Decimal from 'decimal.js'
import { centsToYuan, roundTo } from '@/utils/money'
import { getRowDatas } from '@/api/dynamic'
import { evaluate } from './expression'

const isEmpty = (value) => value === '' || value === null || value === undefined
const dec = (value) => {
  if (isEmpty(value)) return new Decimal(0)
  try {
    return new Decimal(value === true ? 1 : value === false ? 0 : value)
  } catch {
    return new Decimal(0)
  }
}
const round = (value, digits) => value.toDecimalPlaces(digits, Decimal.ROUND_HALF_UP).toNumber()
const YARD = new Decimal('0.9144')

function expressionValue(line, column) {
  try {
    return round(evaluate(column.valueArgs, line), 3)
  } catch {
    throw new Error(`字段[${column.label ?? column.name}]，计算错误：${column.valueArgs}`)
  }
}

function goodsRate(line, column) {
  if (column.inputChange) {
    if (isEmpty(line.goods_rate) || dec(line.goods_rate).isZero()) return 0
    const ori = isEmpty(line.goods_ori_price) || dec(line.goods_ori_price).isZero() ? line.goods_price : line.goods_ori_price
    line.goods_price = round(dec(ori).times(dec(line.goods_rate)).div(100), 3)
    return line.goods_rate
  }
  // An original price of 0 takes the price, so the rate is 100 and never NaN or infinite.
  if (dec(line.goods_ori_price).isZero()) {
    line.goods_ori_price = dec(line.goods_price).toNumber()
    return 100
  }
  const ratio = dec(line.goods_price).times(100).div(dec(line.goods_ori_price))
  // A rate that a price entry set keeps its three decimals; any other is shown with two.
  if (!isEmpty(line.goods_rate) && dec(line.goods_rate).eq(round(ratio, 3))) return dec(line.goods_rate).toNumber()
  return round(ratio, 2)
}

// Tare and net weight against the gross `weight`; the one typed (inputChange) moves the other.
function frameWeight(line, column) {
  const gross = dec(line.weight)
  if (column.inputChange) {
    if (isEmpty(line.frame_weight)) return 0
    const tare = dec(line.frame_weight)
    if (tare.gte(gross)) {
      line.net_weight = 0
      return gross.toNumber()
    }
    line.net_weight = round(gross.minus(tare), 2)
    return tare.toNumber()
  }
  const net = dec(line.net_weight)
  if (gross.isZero() || net.isZero() || net.gte(gross)) return 0
  return round(gross.minus(net), 2)
}

function netWeight(line, column) {
  const gross = dec(line.weight)
  if (column.inputChange) {
    if (isEmpty(line.net_weight)) return 0
    const net = dec(line.net_weight)
    if (net.gte(gross)) {
      line.frame_weight = 0
      return gross.toNumber()
    }
    line.frame_weight = round(gross.minus(net), 2)
    return net.toNumber()
  }
  if (gross.isZero()) return 0
  return round(gross.minus(dec(line.frame_weight)), 2)
}

const fn = (fields, run) => ({ fields, run })

/** name → { fields it reads, run(line, column) → the column's value } */
export const VALUE_FUNCS = Object.freeze({
  comTotalMoneyFunc: fn(['goods_cnt', 'goods_price'], (line, column) =>
    column.valueArgs ? expressionValue(line, column) : round(dec(line.goods_cnt).times(dec(line.goods_price)), 3),
  ),
  comExpressionFunc: fn(['goods_cnt', 'goods_price'], (line, column) =>
    column.valueArgs ? expressionValue(line, column) : '',
  ),
  comGoodsOriPrice: fn(['goods_price'], (line) => {
    if (dec(line.goods_ori_price).isZero()) line.goods_ori_price = dec(line.goods_price).toNumber()
    return line.goods_ori_price
  }),
  comGoodsRateFunc: fn(['goods_ori_price', 'goods_price'], goodsRate),
  bhGoodsCntFunc: fn([], (line) => {
    const items = Array.isArray(line.goods_cnt_items) ? line.goods_cnt_items : []
    if (!items.length) return line.goods_cnt
    return round(items.reduce((sum, item) => sum.plus(dec(item)), new Decimal(0)), 2)
  }),
  bhSizeCntFunc: fn(['goods_cnt'], (line) => (isEmpty(line.goods_cnt) ? 0 : round(dec(line.goods_cnt).div(YARD), 2))),
  bhTotalMoneyFunc: fn(['goods_cnt', 'goods_price'], (line) =>
    round(dec(line.goods_cnt).times(dec(line.goods_price)).div(YARD), 2),
  ),
  bhMa2MiCntFunc: fn(['goods_cnt'], (line) => (isEmpty(line.goods_cnt) ? 0 : round(YARD.times(dec(line.goods_cnt)), 2))),
  bhMiTotalMoneyFunc: fn(['goods_cnt', 'goods_price'], (line) =>
    round(dec(line.goods_cnt).times(dec(line.goods_price)).times(YARD), 2),
  ),
  stPDDiffCntFunc: fn(['stock_cnt', 'goods_cnt'], (line) => dec(line.goods_cnt).minus(dec(line.stock_cnt)).toNumber()),
  sxFrameWeightFunc: fn(['weight', 'net_weight'], frameWeight),
  sxNetWeightFunc: fn(['weight'], netWeight),
})

/** The initial value of one column for a goods record (prices in fen become yuan). */
export function getRowCellValue(record, column) {
  const value = record?.[column.name]
  if (column.valueType === 'amount' || column.valueType === 'money') return isEmpty(value) ? 0 : centsToYuan(value)
  if (column.valueType === 'number') return isEmpty(value) ? 0 : Number(value)
  if (column.inputType === 'checkbox') return value ?? false
  return value ?? ''
}

export function initRowData(record, columns = []) {
  return Object.fromEntries(columns.map((column) => [column.name, getRowCellValue(record, column)]))
}

const labelsOf = (columns) => columns.map((column) => column.label || column.name).join('、')

/**
 * Evaluates the computed columns (those with `valueFunc`) on `line`, in the order their
 * fields allow, and returns the line. Computed fields keep their present value while they
 * wait, so a function reading its own field (a typed quantity, tare or net) sees what was
 * typed; the trigger's value is laid back in first. Columns that can never run (they wait
 * on each other) are emptied and reported as an error, as is any function or back-end fault.
 */
export async function getRowData(line, columns = []) {
  const computed = columns.filter((column) => column.valueFunc)
  if (line.__triggerField && computed.some((column) => column.name === line.__triggerField)) {
    line[line.__triggerField] = line.__triggerValue
  }
  const unknown = new Set(computed.map((column) => column.name))
  let queue = [...computed]
  let remote = []
  const runRemote = async () => {
    const answer = await getRowDatas(line, remote)
    const values = Array.isArray(answer?.data) ? answer.data : []
    values.forEach(({ name, value }) => {
      if (typeof name === 'string' && !name.startsWith('__')) line[name] = value
    })
    remote.forEach((column) => unknown.delete(column.name))
    remote = []
  }
  while (queue.length) {
    const waiting = []
    for (const column of queue) {
      const entry = VALUE_FUNCS[column.valueFunc]
      if (!entry) remote.push(column)
      else if (entry.fields.some((field) => unknown.has(field) && field !== column.name)) waiting.push(column)
      else {
        line[column.name] = await entry.run(line, column)
        unknown.delete(column.name)
      }
    }
    if (waiting.length === queue.length) {
      if (remote.length) {
        await runRemote()
        queue = waiting
        continue
      }
      waiting.forEach((column) => (line[column.name] = ''))
      throw new Error(`字段[${labelsOf(waiting)}]，计算错误：循环引用`)
    }
    queue = waiting
  }
  if (remote.length) await runRemote()
  return line
}
