// Texts the stock pages share: tracing marks, option text, quantities and expiry grades.
import { formatMultiUnitQty, formatUnitQty } from '@/utils/unit'

export const TRACE_MARKS = { 1: 'SN', 2: 'BN', 3: 'BS' }
export const EMPTY_IMG = 'static/images/empty.png'

export const hasBatches = (goods) => [2, 3].includes(goods?.trace_type)
export const hasSerials = (goods) => [1, 3].includes(goods?.trace_type)

/** Each option attribute as "name：v1/v2", else the option text, else the SKU name. */
export function specText(row) {
  if (row?.spec_list?.length) return row.spec_list.map((s) => `${s.name}：${(s.values ?? []).join('/')}`).join(' ')
  return row?.spec || row?.sku_name || ''
}

/** A quantity of exactly 0 reads "0", never a unit text. */
export function unitQty(qty, goods, unit) {
  const value = Number(qty) || 0
  if (value === 0) return '0'
  return formatUnitQty(value, goods?.unit_list ?? [], unit || goods?.stock_unit || goods?.unit || '')
}

export function multiUnitQty(qty, goods) {
  const value = Number(qty) || 0
  if (value === 0) return '0'
  return formatMultiUnitQty(value, goods?.unit_list ?? [], goods?.unit ?? '')
}

/** Expiry grade of a batch row: expired, danger (at most half the warning days left) or warn. */
export function expiryGrade(row) {
  if (row?.expired) return 'expired'
  const days = row?.residue_days
  const warnDays = Number(row?.goods?.bn_warning) > 0 ? Number(row.goods.bn_warning) : 0
  if (typeof days === 'number' && warnDays > 0 && days <= warnDays / 2) return 'danger'
  return 'warn'
}

export const EXPIRY_COLORS = { expired: 'red', danger: 'orange', warn: 'gold' }

export function expiryText(row) {
  if (row?.expired) return '已过期'
  if (typeof row?.residue_days !== 'number') return '有效期未知'
  return `剩余${row.residue_days}天`
}
