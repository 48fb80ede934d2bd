// Receipt and payment forms: the kinds' texts, the settle types offered per party kind, the amount and
// discount rules, and the document as it is saved (fen, lines reduced to what the back end reads).
import Decimal from 'decimal.js'
import { SETTLE_ORDERS_TYPES } from '@/utils/constant'
import { roundTo, yuanToCents } from '@/utils/money'
import { lineToSave, markZeroLines, spreadAmount, sumInput, sumOf } from './lines'

const TARGETS = { 1: 'store', 2: 'supplier' }

export const FORM_KINDS = {
  receipt: {
    kind: 'receipt',
    title: '新建收款单',
    partyLabel: '付款方',
    partyRequired: '选择付款方',
    partyFirst: '请先选择付款方',
    dateLabel: '收款日期',
    dateRequired: '请选择收款时间',
    typeLabel: '收款类型',
    typeRequired: '选择收款类型',
    amountLabel: '实收金额',
    amountRequired: '请填写实收金额',
    accountLabel: '收款账户',
    accountRequired: '选择收款账户',
    lineTypes: [10, 21],
    advanceType: 30,
    defaultType: 10,
    bizType: 1,
    corrected: '收款金额大于待收金额，已自动修正',
    discountOver: '请注意，优惠金额大于收款金额',
    linesBelow: '收款单金额(含优惠金额)不能大于待收金额',
    linesAbove: '收款金额(含优惠金额)必须与明细行收款总额一致，请修改后重新提交。',
    detailPath: '/finance/receipt/detail/',
  },
  payment: {
    kind: 'payment',
    title: '新建付款单',
    partyLabel: '收款方',
    partyRequired: '选择收款方',
    partyFirst: '请先选择收款方',
    dateLabel: '付款日期',
    dateRequired: '请选择付款时间',
    typeLabel: '付款类型',
    typeRequired: '选择付款类型',
    amountLabel: '实付金额',
    amountRequired: '请填写实付金额',
    accountLabel: '付款账户',
    accountRequired: '选择付款账户',
    lineTypes: [20, 11],
    advanceType: 40,
    defaultType: 20,
    bizType: 2,
    corrected: '付款金额大于待收金额，已自动修正',
    discountOver: '请注意，优惠金额大于付款金额',
    linesBelow: '付款单金额(含优惠金额)不能大于待收金额',
    linesAbove: '付款金额(含优惠金额)必须与明细行付款总额一致，请修改后重新提交。',
    detailPath: '/finance/payment/detail/',
  },
}

export const LINES_EMPTY = '待结订单不能为空'
export const LINES_NEGATIVE = '当前待结订单结算总金额小于零，可以添加其他订单进行冲销'
export const LINES_ZERO = '请检查列表，移除结算金额为零项'
export const LINES_MISSING = '待结算订单不能为空'

/** The settle types a form of `kind` offers for a party kind (1 customer, 2 supplier); the first is the default. */
export const settleTypesFor = (kind, bizType) =>
  SETTLE_ORDERS_TYPES.filter((item) => item.type === kind && item.target === TARGETS[bizType])

export const refOrdersTypeOf = (settleType) => SETTLE_ORDERS_TYPES.find((item) => item.value === Number(settleType))?.refOrdersType

export const isAdvance = (kind, settleType) => FORM_KINDS[kind].advanceType === Number(settleType)

export function blankForm(kind, now = Date.now()) {
  const { bizType } = FORM_KINDS[kind]
  return {
    biz_type: bizType,
    biz_id: '',
    biz_name: '',
    settle_type: settleTypesFor(kind, bizType)[0].value,
    orders_date: now,
    orders_no: '',
    actual_money: 0,
    discount_money: 0,
    account_id: '10',
    account_name: '微 信',
    remark: '',
    vouchers: [],
  }
}

/** The amount after the lines changed: Σ lines − discount. */
export const amountOf = (lines, discount) => roundTo(new Decimal(sumInput(lines)).minus(roundTo(discount, 3)), 3)

/**
 * Leaving the amount field. Returns the new amount and discount, and the message to show
 * (`corrected` as info, `discountOver` as warning) or none.
 */
export function blurAmount({ actual, discount, lines, advance }) {
  if (advance || !lines.length) return { actual, discount }
  const total = new Decimal(sumInput(lines))
  const amount = new Decimal(roundTo(actual, 3))
  if (amount.gt(total)) return { actual: total.toNumber(), discount: 0, message: 'corrected' }
  const rest = roundTo(total.minus(amount), 3)
  return { actual: amount.toNumber(), discount: rest, message: rest > amount.toNumber() ? 'discountOver' : undefined }
}

/** Leaving the discount field; a negative discount counts as none (it would book cash that settles nothing). */
export function blurDiscount({ actual, discount, lines }) {
  if (!lines.length) return { actual, discount }
  const total = new Decimal(sumInput(lines))
  let given = Decimal.max(new Decimal(roundTo(discount, 3)), 0)
  let amount
  if (given.gte(total)) {
    amount = new Decimal(0)
    given = total
  } else {
    amount = total.minus(given)
  }
  const result = { actual: roundTo(amount, 3), discount: roundTo(given, 3) }
  if (result.discount > result.actual) result.message = 'discountOver'
  return result
}

/** "清除优惠": no discount; the amount spread over the lines; zeroed lines marked. */
export function clearDiscount(lines, actual) {
  spreadAmount(lines, actual)
  markZeroLines(lines)
  return { actual, discount: 0 }
}

/** The line checks of saving, as the message that blocks it (zero lines are marked), or ''. */
export function checkLines(lines, advance) {
  if (advance) return ''
  if (!lines.length) return LINES_EMPTY
  if (sumInput(lines) < 0) return LINES_NEGATIVE
  if (markZeroLines(lines)) return LINES_ZERO
  return ''
}

/** The document sent on saving, all money in fen. An advance has no lines and no discount. */
export function toDocument(form, lines, kind) {
  const advance = isAdvance(kind, form.settle_type)
  return {
    biz_type: form.biz_type,
    biz_id: form.biz_id,
    biz_name: form.biz_name,
    settle_type: Number(form.settle_type),
    orders_date: form.orders_date,
    orders_no: form.orders_no ?? '',
    orders_list: advance ? [] : lines.map(lineToSave),
    actual_money: yuanToCents(form.actual_money),
    discount_money: advance ? 0 : yuanToCents(form.discount_money),
    account_id: form.account_id,
    account_name: form.account_name,
    remark: form.remark ?? '',
    vouchers: [...(form.vouchers ?? [])],
  }
}

/** The fen check before sending: Σ line amounts must equal amount + discount. Returns the message or ''. */
export function checkTotals(doc, kind) {
  if (isAdvance(kind, doc.settle_type)) return ''
  if (!doc.orders_list.length) return LINES_MISSING
  const lines = new Decimal(sumOf(doc.orders_list.map((line) => line.settle_money)))
  const difference = lines.minus(new Decimal(doc.actual_money).plus(doc.discount_money))
  if (difference.lt(0)) return FORM_KINDS[kind].linesBelow
  if (difference.gt(0)) return FORM_KINDS[kind].linesAbove
  return ''
}
