// Price rows of a goods (one for each combination of option values and unit): building
// them from the options, custom prices of auxiliary units, the row limit
// and the checks before saving. Prices are yuan while the form is open.
import { cartesian, roundTo } from '@/utils'

export const MAX_ROWS_PER_UNIT = 100
export const PRICE_KEYS = ['price', 'market_price', 'min_price', 'bid_price']
const EMPTY_PRICES = { price: '', market_price: '', min_price: '', bid_price: '' }
const ZERO_PRICES = { price: 0, market_price: 0, min_price: 0, bid_price: 0 }

export const rowsOfUnit = (rows, unit) => rows.filter((row) => row.unit === unit)
const isEmpty = (value) => value === '' || value === null || value === undefined

/** The base-unit rows for the options; rows of other units are dropped. */
export function restSku(rows, { unit, specList, diffPrice }) {
  const specs = (specList ?? []).filter((spec) => spec.values?.length)
  if (!specs.length || !diffPrice) return [{ name: '', skus: [], unit, scale: 1, ...ZERO_PRICES }]
  const existing = new Map(rows.filter((row) => row.unit === unit).map((row) => [row.name, row]))
  return cartesian(specs.map((spec) => spec.values)).map((skus, index) => {
    const name = skus.join('/')
    return { img: '', code: '', ...EMPTY_PRICES, ...existing.get(name), skus, unit, name, scale: 1, zsort: index }
  })
}

/** Rows of an auxiliary unit priced at base price × scale, copied from the base rows. */
export function customUnitRows(rows, baseUnit, entry) {
  return rowsOfUnit(rows, baseUnit).map(({ _id, sku_id, ...row }) => {
    const prices = Object.fromEntries(PRICE_KEYS.map((key) => [key, roundTo(Number(row[key] || 0) * entry.scale, 3)]))
    return { ...row, ...prices, unit: entry.unit, scale: entry.scale }
  })
}

/** Keeps the first `max` rows of each unit of the list; rows of other units go. */
export function trimRows(rows, unitList, max = MAX_ROWS_PER_UNIT) {
  return unitList.flatMap((entry) => rowsOfUnit(rows, entry.unit).slice(0, max))
}

export const overLimit = (rows, unit, max = MAX_ROWS_PER_UNIT) => rowsOfUnit(rows, unit).length > max

/**
 * Checks before saving: the row limit first, then a wholesale price on every row.
 * Answers the rows in error per unit (indexes among that unit's rows) and the first error text.
 */
export function validateSku(rows, unitList, max = MAX_ROWS_PER_UNIT) {
  const units = unitList.map((entry) => entry.unit)
  if (units.some((unit) => overLimit(rows, unit, max))) {
    return { errRows: {}, error: `商品单位价格条目最多允许${max}条，请适当移除` }
  }
  const errRows = {}
  for (const unit of units) {
    const marked = rowsOfUnit(rows, unit)
      .map((row, index) => (isEmpty(row.price) || Number(row.price) < 0 ? index : -1))
      .filter((index) => index >= 0)
    if (marked.length) errRows[unit] = marked
  }
  const error = Object.keys(errRows).length ? '商品单位价格条目有错误(批发价必填)，请检查' : ''
  return { errRows, error }
}
