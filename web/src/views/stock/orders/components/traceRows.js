// Rows of the batch and serial-number dialogs: new batches, the oldest-first fill of a stock-out,
// the entries handed back to the form with their checks, and pasted or generated serial numbers.
import Decimal from 'decimal.js'
import dayjs from 'dayjs'
import { unitScale } from '@/utils/stockOrders'

const DAY = 86400000
const dec = (value) => {
  try {
    return new Decimal(value === '' || value === null || value === undefined ? 0 : value)
  } catch {
    return new Decimal(0)
  }
}

let keySeed = 0
const rowKey = () => `r${(keySeed += 1)}`

export function newBatchRow(quantity, unit, now = Date.now()) {
  return {
    __key: rowKey(),
    bn: dayjs(now).format('YYYYMMDD'),
    prod_date: now,
    period_num: 365,
    expire_date: now + 365 * DAY,
    quantity: Number(quantity) || 0,
    unit,
  }
}

/** Rows of entries kept on the line (an earlier edit). */
export const rowsFromEntries = (entries = []) =>
  entries.map((entry) => ({ ...entry, __key: rowKey(), _id: entry.bn_id ?? entry._id, quantity: Number(entry.quantity) || 0 }))

/** A batch record as a stock-out row with `quantity` (in `unit`) taken from it. */
export function rowFromBatch(batch, quantity, { unit, unitList, now = Date.now() }) {
  return {
    __key: rowKey(),
    _id: batch._id,
    bn: batch.bn,
    prod_date: batch.prod_date,
    expire_date: batch.expire_date,
    period_num: batch.period_num ?? 0,
    quantity,
    unit,
    expire: !!batch.expire_date && batch.expire_date < now,
    available: availableIn(batch, unit, unitList),
    stock: batch.quantity,
  }
}

/** Whole units of `unit` a batch (base units) can give. */
export const availableIn = (batch, unit, unitList) =>
  dec(batch.quantity).div(unitScale(unitList, unit)).floor().toNumber()

/** Stock-out rows filled from the oldest batch on until `quantity` is reached; later batches get 0. */
export function fillOldestFirst(batches, quantity, options) {
  let rest = dec(quantity)
  return batches.map((batch) => {
    const take = rest.gt(0) ? Decimal.min(availableIn(batch, options.unit, options.unitList), rest) : dec(0)
    rest = rest.minus(take)
    return rowFromBatch(batch, take.toNumber(), options)
  })
}

/** Whole days until the expiry date (0 when past), or "-" without one. */
export function daysLeft(expireDate, now = Date.now()) {
  if (!expireDate) return '-'
  return Math.max(Math.ceil((expireDate - now) / DAY), 0)
}

export const rowsTotal = (rows) => rows.reduce((sum, row) => sum.plus(dec(row.quantity)), dec(0)).toDecimalPlaces(2).toNumber()

/**
 * The batch entries the form stores, in base units, or the first fault. `unit`/`unitList` are the
 * dialog's working unit and unit list; `maxQuantity` (in `unit`) limits the total when above 0.
 */
export function batchEntries(rows, { unit, unitList, maxQuantity = 0 }) {
  const scale = unitScale(unitList, unit)
  const entries = []
  let total = dec(0)
  rows.forEach((row, index) => {
    const base = dec(row.quantity).times(scale)
    if (!base.gt(0)) return
    total = total.plus(base)
    const entry = {
      bn: String(row.bn ?? '').trim(),
      prod_date: row.prod_date ?? '',
      expire_date: row.expire_date ?? '',
      period_num: Number(row.period_num) || 0,
      quantity: base.toNumber(),
      unit,
    }
    if (row._id) entry.bn_id = row._id
    entries.push({ entry, row: index + 1 })
  })
  total = total.toDecimalPlaces(2)
  if (!total.gt(0)) return { error: '批次总数量必须大于0' }
  if (!entries.length) return { error: '请添加批次数据' }
  for (const { entry, row } of entries) {
    if (!entry.bn) return { error: `#${row}：批次号不能为空` }
    if (!dec(entry.quantity).isInteger()) return { error: `#${row}：批次数量需为整数，请调整数量或录入单位` }
  }
  if (Number(maxQuantity) > 0 && total.gt(dec(maxQuantity).times(scale))) {
    return { error: `总数量不能超过 ${maxQuantity} ${unit}` }
  }
  return { quantity: total.toNumber(), list: entries.map(({ entry }) => entry) }
}

/** Pieces of a pasted text: split at commas (both widths) and line breaks, trimmed, empties dropped. */
export const splitSerials = (text) =>
  String(text ?? '')
    .split(/[,，\r\n]+/)
    .map((piece) => piece.trim())
    .filter(Boolean)

/**
 * Appends the serial numbers not listed yet, each once (a number repeated within the same text
 * is one unit, not two). Returns how many were appended.
 */
export function appendSerials(list, serials) {
  const listed = new Set(list.map((item) => item.sn))
  let added = 0
  for (const sn of serials) {
    if (listed.has(sn)) continue
    listed.add(sn)
    list.push({ __key: rowKey(), sn, remark: '' })
    added += 1
  }
  return added
}

/** prefix + (start + i) for i below count, or null when start or count is not a usable whole number. */
export function generateSerials(prefix, start, count) {
  const first = Number(start)
  const many = Number(count)
  if (!Number.isInteger(first) || first <= 0 || !Number.isInteger(many) || many <= 0) return null
  return Array.from({ length: many }, (_, i) => `${prefix ?? ''}${first + i}`)
}

/** The first fault of the serial list, or "". */
export function serialFault(list, { outstock, quantity }) {
  if (!list.length) return '请添加序列号'
  const seen = new Set()
  for (const [index, item] of list.entries()) {
    const sn = String(item.sn ?? '').trim()
    if (!sn) return `#${index + 1}：序列号不能为空`
    if (seen.has(sn)) return `#${index + 1}：序列号重复：${sn}`
    seen.add(sn)
  }
  if (outstock && list.length > Number(quantity)) return `最多允许添加 ${quantity} 个序列号`
  return ''
}

/** Shows why a call failed unless the request layer has shown it already. */
export function failureText(error, fallback) {
  if (error?.answer || error?.response || error?.isAxiosError) return ''
  return error?.message || fallback
}
