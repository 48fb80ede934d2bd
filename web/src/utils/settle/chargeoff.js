// Charge-off form: its two types, balancing the refund side against the order side, and the checks and
// document of saving. Both sides must carry the same amount as the charge-off, above 0: a one-sided
// or unequal charge-off would write off receivables against nothing.
import Decimal from 'decimal.js'
import { SETTLE_ORDERS_TYPES } from '@/utils/constant'
import { roundTo, yuanToCents } from '@/utils/money'
import { lineToSave, markZeroLines, prependSettleMoney, sumInput } from './lines'

export const CHARGEOFF_TYPES = SETTLE_ORDERS_TYPES.filter((item) => item.type === 'chargeoff')

const SIDE_LABELS = { sales: '销售单', 'sales-refund': '销退单', purchase: '购货单', 'purchase-refund': '购退单' }
const PARTY_KINDS = { 101: 1, 201: 2 }

/** Party kind and the two sides (order type and label) of a charge-off type. */
export function chargeoffSides(settleType) {
  const entry = CHARGEOFF_TYPES.find((item) => item.value === Number(settleType)) ?? CHARGEOFF_TYPES[0]
  const [source, target] = entry.refOrdersTypes
  return {
    bizType: PARTY_KINDS[entry.value],
    source: { ordersType: source, label: SIDE_LABELS[source] },
    target: { ordersType: target, label: SIDE_LABELS[target] },
  }
}

export function blankChargeoff(now = Date.now()) {
  return {
    biz_type: 1,
    biz_id: '',
    biz_name: '',
    settle_type: 101,
    orders_date: now,
    orders_no: '',
    actual_money: 0,
    discount_money: 0,
    remark: '',
    vouchers: [],
  }
}

/**
 * Balancing: the amount is the smaller side's sum; when it is above 0 both sides are spread to it
 * (`spread` true). The lines are changed in place.
 */
export function balanceSides(source, target) {
  const smaller = Decimal.min(new Decimal(sumInput(source)), new Decimal(sumInput(target)))
  const amount = roundTo(smaller, 3)
  if (!smaller.gt(0)) return { amount, spread: false }
  prependSettleMoney(source, amount)
  prependSettleMoney(target, amount)
  return { amount, spread: true }
}

export const CHARGEOFF_EMPTY = '待冲销订单不能为空'
export const TARGET_EMPTY = '待结算订单不能为空'
export const ZERO_LINES = '请检查列表，移除结算金额为零项'
export const UNBALANCED = '冲销两侧金额与核销金额不一致，请点击自动平衡对冲金额'

/** The checks of saving, as the message that blocks it, or ''. Lines at 0 or below are marked. */
export function checkChargeoff(source, target, amount) {
  if (!source.length && !target.length) return CHARGEOFF_EMPTY
  if (!target.length) return TARGET_EMPTY
  if (!source.length) return CHARGEOFF_EMPTY
  const zeroTarget = markZeroLines(target, { orBelow: true })
  const zeroSource = markZeroLines(source, { orBelow: true })
  if (zeroTarget || zeroSource) return ZERO_LINES
  const value = new Decimal(roundTo(amount, 3))
  if (!value.gt(0) || !value.eq(sumInput(source)) || !value.eq(sumInput(target))) return UNBALANCED
  return ''
}

/** The document sent on saving: source lines, then target lines, money in fen. */
export function toChargeoffDocument(form, source, target) {
  return {
    biz_type: form.biz_type,
    biz_id: form.biz_id,
    biz_name: form.biz_name,
    settle_type: Number(form.settle_type),
    orders_date: form.orders_date,
    orders_no: form.orders_no ?? '',
    orders_list: [...source, ...target].map(lineToSave),
    actual_money: yuanToCents(form.actual_money),
    discount_money: 0,
    remark: form.remark ?? '',
    vouchers: [...(form.vouchers ?? [])],
  }
}
