// Goods unit helpers: quantities are held in base units and shown as mixed-unit
// text, largest unit first (27 in 瓶/箱(=12瓶) reads "2箱3瓶").
import Decimal from 'decimal.js'

// Other modules may have changed the library's rounding or precision.
Decimal.set({ defaults: true })

const round = (value, digits) => new Decimal(value).toDecimalPlaces(digits, Decimal.ROUND_HALF_UP).toNumber()
const isFiniteNumber = (value) => typeof value === 'number' && Number.isFinite(value)
const scaleOf = (entry) => Number(entry?.scale) || 1

function findUnit(unitList, unit) {
  return (unitList ?? []).find((entry) => entry.unit === unit)
}

/** Parts of a base-unit quantity per unit, largest first; the smallest unit keeps the fraction. */
export function splitUnitQty(qty = 0, unitList = [], unit = '') {
  if (!isFiniteNumber(qty)) return [{ unit, scale: 1, value: 0 }]
  if (!unitList?.length) return [{ unit, scale: 1, value: qty }]
  const sorted = [...unitList].sort((a, b) => scaleOf(b) - scaleOf(a))
  const sign = qty < 0 ? -1 : 1
  let rest = new Decimal(Math.abs(qty))
  return sorted.map((entry, index) => {
    const scale = scaleOf(entry)
    const last = index === sorted.length - 1
    const count = last ? rest.div(scale) : rest.div(scale).floor()
    rest = rest.minus(count.mul(scale))
    return { unit: entry.unit, scale, value: round(count.mul(sign), 2) }
  })
}

export function formatMultiUnitQty(qty = 0, unitList = [], unit = '') {
  if (!unitList?.length) return `${qty}${unit}`
  if (qty === 0) return `0${unit || unitList[0].unit}`
  const parts = splitUnitQty(qty, unitList, unit).filter((part) => part.value !== 0)
  const text = parts.map((part) => `${Math.abs(part.value)}${part.unit}`).join('')
  return (qty < 0 ? '-' : '') + text
}

export function formatUnitQty(qty = 0, unitList = [], unit = '') {
  if (qty === 0) return `0${unit}`
  const list = unitList?.length ? unitList : [{ unit, scale: 1 }]
  if (unit) {
    const entry = findUnit(list, unit)
    if (!entry || scaleOf(entry) === 1) return `${qty}${unit}`
  }
  return formatMultiUnitQty(qty, list, unit)
}

function convert(qty, unit, unitList, toBase) {
  if (qty === 0 || !unit) return qty
  const entry = findUnit(unitList, unit)
  if (!entry) throw new Error(`单位不存在：${unit}`)
  const value = toBase ? new Decimal(qty).mul(scaleOf(entry)) : new Decimal(qty).div(scaleOf(entry))
  return round(value, 3)
}

/** Base-unit quantity expressed in `unit`. */
export const toUnitQty = (qty = 0, unit = '', unitList = []) => convert(qty, unit, unitList, false)

/** Quantity in `unit` expressed in base units. */
export const toBaseQty = (qty = 0, unit = '', unitList = []) => convert(qty, unit, unitList, true)

/** The customer's own price for a unit of `scale`, in fen. */
export function getStorePrice(goods, scale = 1) {
  const entry = goods?.store_prices?.[0]
  if (!entry) return 0
  return new Decimal(entry.price || 0)
    .div(Number(entry.scale) || 1)
    .mul(scale)
    .toNumber()
}
