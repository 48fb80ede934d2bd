// Daily income and expense as the form and the detail page hold them: yuan in the form, fen on
// the wire, detail rows whose sum is the amount, and the labels that follow the settle type.
import Decimal from 'decimal.js'
import { yuanToCents } from '@/utils/money'
import { SETTLE_ORDERS_TYPES } from '@/utils/constant'

export const INCOME = 51
export const EXPENSE = 50
const PAYER_TYPES = [10, 21, 30, 51, 70]
const PAYEE_TYPES = [11, 20, 40, 50, 71]
const CORRECTION = 60

const isEmpty = (value) => value === undefined || value === null || value === ''
const fen = (yuan) => (isEmpty(yuan) ? 0 : yuanToCents(yuan))

/** "income" gives 51, anything else 50. */
export const settleTypeOf = (type) => (type === 'income' ? INCOME : EXPENSE)

export const blankIncpay = (type = 'income', now = Date.now()) => ({
  settle_type: settleTypeOf(type),
  biz_type: '',
  biz_id: '',
  biz_name: '',
  orders_date: now,
  orders_no: '',
  subject_id: '',
  subject_name: '',
  subject_list: [],
  actual_money: 0,
  discount_money: 0,
  account_id: '10',
  account_name: '微 信',
  remark: '',
  vouchers: [],
})

export const emptyRow = () => ({ name: '', code: '', amount: '', remark: '' })

/** After a subject is chosen: amounts back to 0; one empty row when the subject keeps rows. */
export const rowsForSubject = (subject) => (subject?.child ? [emptyRow()] : [])

/** The amount (yuan) the rows make; a row without an amount counts as 0. */
export const rowsTotal = (rows = []) =>
  rows.reduce((sum, row) => sum.plus(isEmpty(row.amount) ? 0 : new Decimal(row.amount)), new Decimal(0)).toNumber()

/** What create sends: the amount summed again from the rows when there are rows, all in fen. */
export function toIncpayPayload(form, rows = []) {
  const actual = rows.length ? rowsTotal(rows) : form.actual_money
  return {
    ...form,
    // The party picker starts on customers without reporting its kind.
    biz_type: form.biz_id ? Number(form.biz_type) || 1 : '',
    subject_list: rows.map((row) => ({ ...row, amount: fen(row.amount) })),
    actual_money: fen(actual),
    discount_money: fen(form.discount_money),
  }
}

/** Labels of the form by its settle type. */
export const formLabels = (settleType) =>
  settleType === INCOME
    ? { title: '新增收入', party: '付款方', date: '收款日期', amount: '收款金额', account: '收款账户', direction: 'credit', amountMessage: '请填写实收金额' }
    : { title: '新增支出', party: '收款方', date: '支出日期', amount: '支出金额', account: '支出账户', direction: 'debit', amountMessage: '请填写支出金额' }

export const incpayRules = (labels) => ({
  orders_date: [{ required: true, message: '请选择业务时间' }],
  subject_id: [{ required: true, message: '选择账目类型' }],
  actual_money: [{ required: true, message: labels.amountMessage }],
  account_id: [{ required: true, message: '选择所属账户' }],
})

/** The amount of any settlement record, older field names included. */
export const actualOf = (record) => record?.actual_money ?? record?.payment_money ?? record?.receipt_money ?? 0

/** Detail-page title: the settle type's name, else "日常收支". */
export const titleOf = (settleType) => SETTLE_ORDERS_TYPES.find((t) => t.value === settleType)?.name ?? '日常收支'

export const partyLabel = (settleType) => (PAYER_TYPES.includes(settleType) ? '付款方' : PAYEE_TYPES.includes(settleType) ? '收款方' : '')

export const amountLabel = (settleType) =>
  PAYER_TYPES.includes(settleType) ? '收款金额:' : PAYEE_TYPES.includes(settleType) ? '付款金额:' : settleType === CORRECTION ? '调整金额:' : ''
