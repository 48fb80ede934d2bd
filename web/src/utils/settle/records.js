// Saved settlement documents as the lists and detail pages show them: which state actions a document
// offers, the fallbacks of older fields, the detail band, the list filter's request form, and the
// records that settled one order.
import dayjs from 'dayjs'
import { ORDERS_TYPES, PAYMENT_METHODS, SETTLE_ORDERS_TYPES } from '@/utils/constant'

export const RECORD_KINDS = {
  receipt: { kind: 'receipt', advanceType: 30, prefix: 'receipt-orders-', printType: 'receipt', title: '收款单' },
  payment: { kind: 'payment', advanceType: 40, prefix: 'payment-orders-', printType: 'payment', title: '付款单' },
  chargeoff: { kind: 'chargeoff', advanceType: null, prefix: 'chargeoff-orders-', printType: 'chargeoff', title: '核销单' },
}

/** An approved advance receipt or payment not yet charged off: the lists and details mark it 待核销. */
export function awaitsChargeOff(record, kind) {
  const { advanceType } = RECORD_KINDS[kind]
  return advanceType !== null && Number(record?.state) === 1 && Number(record.settle_type) === advanceType && record.chargeoff_end !== true
}

/**
 * The state actions of a document. `auth` answers `has(codes)` (any of them), `isAdmin()` and
 * `isSelf(userId)` (the user made it, or is an administrator).
 */
export function recordActions(record, kind, auth) {
  const { prefix } = RECORD_KINDS[kind]
  const state = Number(record?.state)
  return {
    approve: state === 0 && auth.has([`${prefix}approve`, 'approve-orders-all']),
    chargeOff: awaitsChargeOff(record, kind) && auth.has([`${prefix}create`, `${prefix}approve`, 'approve-orders-all']),
    void:
      auth.isAdmin() ||
      (state === 0 && auth.isSelf(record?.create_uid)) ||
      ((state === 0 || state === 1) && auth.has(['approve-orders-all', `${prefix}delete`])),
  }
}

const present = (value) => value !== undefined && value !== null && value !== ''

export const accountNameOf = (record) =>
  record?.account_name || PAYMENT_METHODS.find((item) => item.value === String(record?.account_id ?? ''))?.name || ''

const AMOUNT_FALLBACKS = { receipt: 'receipt_money', payment: 'payment_money', chargeoff: 'chargeoff_money' }
export const amountOf = (record, kind) => [record?.actual_money, record?.[AMOUNT_FALLBACKS[kind]]].find(present) ?? 0

const PARTY_FALLBACKS = { receipt: 'payer_name', payment: 'payee_name' }
export const partyNameOf = (record, kind) => record?.biz_name || record?.[PARTY_FALLBACKS[kind]] || ''

export const settleTypeName = (value) => SETTLE_ORDERS_TYPES.find((item) => item.value === Number(value))?.name ?? ''
export const ordersTypeName = (value) => ORDERS_TYPES.find((item) => item.value === value)?.name ?? ''

/** Detail route of a document of `ordersType`, or '' when the type has none. */
export function detailPath(ordersType, id) {
  const url = ORDERS_TYPES.find((item) => item.value === ordersType)?.detailUrl
  return url && id ? `${url}/${id}` : ''
}

/** The order type a line links to; older receipt lines carry none (or "1") and take the settle type's. */
export function lineOrdersType(line, record, kind) {
  const own = line?.orders_type
  if (own && !(kind === 'receipt' && String(own) === '1')) return own
  const entry = SETTLE_ORDERS_TYPES.find((item) => item.value === Number(record?.settle_type))
  return entry?.refOrdersType ?? entry?.refOrdersTypes?.[1] ?? ''
}

/** Colour of the detail's band: pending blue; an advance orange until fully charged off; else green. */
export function bandOf(record, kind) {
  if (Number(record?.state) === 0) return 'info'
  const { advanceType } = RECORD_KINDS[kind]
  if (advanceType !== null && Number(record?.settle_type) === advanceType) return record.chargeoff_end === true ? 'success' : 'warning'
  return 'success'
}

/** The filter's start values: the last 90 days, customers, everything else empty. */
export function blankFilter(now = dayjs()) {
  return {
    dateRange: [now.subtract(90, 'day').startOf('day').valueOf(), now.endOf('day').valueOf()],
    bizType: 1,
    bizId: '',
    memberId: '',
    accountId: '',
    settleType: '',
    state: '',
    keyword: '',
  }
}

/** The filter as a list request: no range but its two ends, the states 1, 2 and 9 as one-element lists. */
export function filterRequest(form) {
  const { dateRange, ...rest } = form
  const request = { ...rest }
  if (Array.isArray(dateRange) && present(dateRange[0]) && present(dateRange[1])) {
    request.startDay = dateRange[0]
    request.endDay = dateRange[1]
  }
  if ([1, 2, 9].includes(request.state)) request.state = [request.state]
  return request
}

/** Values put into the filter (a route query): the range from both ends, the rest "" when missing. */
export function filterFromValues(form, values) {
  const next = { ...form }
  if (present(values.startDay) && present(values.endDay)) next.dateRange = [Number(values.startDay), Number(values.endDay)]
  for (const key of ['keyword', 'accountId', 'bizId', 'memberId', 'settleType']) next[key] = values[key] ?? ''
  next.bizType = present(values.bizType) ? Number(values.bizType) : ''
  next.state = present(values.state) ? Number(values.state) : ''
  return next
}

/** A money document as the settlement-records table shows it for the document `refOrdersId`. */
export function settleRecordRow(record, refOrdersId) {
  const actual = [record.actual_money, record.receipt_money, record.payment_money, record.chargeoff_money].find(present) ?? 0
  const line = (record.orders_list ?? []).find((item) => item.orders_id === refOrdersId)
  const settled = line ? Number(line.settle_money) || Number(line.chargeoff_money) || 0 : 0
  return { ...record, actual_money: actual, settle_money: settled }
}
