import Decimal from 'decimal.js'

// Money travels in fen (1/100 yuan) and is shown in yuan with up to three decimals.
// All arithmetic goes through Decimal so that 0.1 yuan is exactly 10 fen.

const isEmpty = (value) => value === null || value === undefined || value === ''

function toDecimal(value) {
  if (isEmpty(value)) return new Decimal(0)
  try {
    return new Decimal(value)
  } catch {
    return new Decimal(0)
  }
}

/** The largest unit price (yuan) a goods or a line may carry; the back end holds the same bound. */
export const MAX_PRICE = 999999999999.999

export function roundTo(value, digits = 3) {
  return toDecimal(value).toDecimalPlaces(digits, Decimal.ROUND_HALF_UP).toNumber()
}

export function roundQty(value, digits = 2) {
  return roundTo(value, digits)
}

/** Fixed decimals, but a trailing zero falls back to two decimals ("1.500" → "1.50"). */
export function toFixed(value, digits = 3) {
  const amount = toDecimal(value)
  const text = amount.toFixed(digits, Decimal.ROUND_HALF_UP)
  return text.endsWith('0') ? amount.toFixed(2, Decimal.ROUND_HALF_UP) : text
}

export function centsToYuan(fen) {
  return roundTo(toDecimal(fen).div(100).toFixed(3, Decimal.ROUND_HALF_UP))
}

/** Fen keep one decimal: 12.3456 yuan → 1234.6 fen. */
export function yuanToCents(yuan) {
  return toDecimal(yuan).mul(100).toDecimalPlaces(1, Decimal.ROUND_HALF_UP).toNumber()
}

export function cent2yuanToFixed(fen, digits = 3) {
  return toFixed(centsToYuan(fen), digits)
}

const MONEY_KEY = /(price|money|amount)$/

// A flag such as `sku_diff_price` or a text under a money-like key is not an amount and stays as it is.
const isMoneyValue = (value) =>
  isEmpty(value) || (typeof value === 'number' && Number.isFinite(value)) || (typeof value === 'string' && Number.isFinite(Number(value)))

/** Applies fn in place to the money keys of an object (or of each object of a list). */
export function mapMoneyFields(target, fn) {
  if (typeof fn !== 'function' || !target || typeof target !== 'object') return target
  if (Array.isArray(target)) {
    target.forEach((item) => mapMoneyFields(item, fn))
    return target
  }
  for (const key of Object.keys(target)) {
    if (MONEY_KEY.test(key) && isMoneyValue(target[key])) target[key] = fn(target[key])
  }
  return target
}

export function calcRate(part, whole) {
  if (!part || !whole) return 0
  return Number(toDecimal(part).mul(100).div(toDecimal(whole)).toFixed(2, Decimal.ROUND_HALF_UP))
}

const DIGITS = ['零', '壹', '贰', '叁', '肆', '伍', '陆', '柒', '捌', '玖']
const FRACTION_UNITS = ['角', '分', '厘']
const GROUP_UNITS = ['元', '万', '亿']
const PLACE_UNITS = ['', '拾', '佰', '仟']

function fractionText(thousandths) {
  const digits = [Math.floor(thousandths / 100) % 10, Math.floor(thousandths / 10) % 10, thousandths % 10]
  const text = digits.map((d, i) => (DIGITS[d] + FRACTION_UNITS[i]).replace(/零./, '')).join('')
  return text || '整'
}

/** Writes the lowest four-digit group of `integer`; leading zeros only count when higher digits follow. */
function lowestGroup(integer) {
  let text = ''
  let rest = integer
  for (let place = 0; place < PLACE_UNITS.length && rest.gt(0); place++) {
    text = DIGITS[rest.mod(10).toNumber()] + PLACE_UNITS[place] + text
    rest = rest.divToInt(10)
  }
  return { text: text.replace(/(零.)*零$/, '') || '零', rest }
}

/**
 * Amount in Chinese capital numerals, as printed on documents. The digits come from
 * the amount in whole thousandths, never from binary floating point (0.47 → 肆角柒分).
 */
export function toBigMoney(amount) {
  const value = toDecimal(amount)
  const prefix = value.isNegative() && !value.isZero() ? '欠' : ''
  const thousandths = value.abs().mul(1000).toDecimalPlaces(0, Decimal.ROUND_HALF_UP)
  let integer = thousandths.divToInt(1000)
  let text = fractionText(thousandths.mod(1000).toNumber())
  for (let i = 0; i < GROUP_UNITS.length && integer.gt(0); i++) {
    const group = lowestGroup(integer)
    text = group.text + GROUP_UNITS[i] + text
    integer = group.rest
  }
  text = text
    .replace(/(零.)*零元/, '元')
    .replace(/(零.)+/g, '零')
    .replace(/^整$/, '零元整')
  return prefix + text
}
