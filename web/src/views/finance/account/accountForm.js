// Accounts as their dialogs edit them: yuan in the forms, fen on the wire, and the correction
// the balance dialog asks for.
import Decimal from 'decimal.js'
import { centsToYuan, cent2yuanToFixed, yuanToCents } from '@/utils/money'

const isEmpty = (value) => value === undefined || value === null || value === ''
const fen = (yuan) => (isEmpty(yuan) ? 0 : yuanToCents(yuan))

export const blankAccount = () => ({ name: '', code: '', accno: '', accbank: '', accname: '', begin_balance: undefined, remark: '', state: 1 })

export function toAccountForm(record = {}) {
  const form = blankAccount()
  for (const key of Object.keys(form)) if (!isEmpty(record[key])) form[key] = record[key]
  form.begin_balance = isEmpty(record.begin_balance) ? undefined : centsToYuan(record.begin_balance)
  return form
}

/** The saved account: the opening balance in fen, empty counting as 0. */
export const toAccountPayload = (form) => ({ ...form, begin_balance: fen(form.begin_balance) })

/** The balance dialog on a record: its balance, in yuan, before and after. */
export function toAdjustForm(record = {}) {
  const balance = centsToYuan(record.balance ?? 0)
  return { name: record.name ?? '', code: record.code ?? '', accno: record.accno ?? '', old_balance: balance, balance, remark: '' }
}

/** What the correction sends: both balances in fen; the server books the difference. */
export const toAdjustPayload = (form) => ({
  name: form.name,
  code: form.code,
  accno: form.accno,
  accbank: '',
  accname: '',
  old_balance: fen(form.old_balance),
  balance: fen(form.balance),
  remark: form.remark ?? '',
})

/** The correction's amount in yuan (signed), as the server will book it. */
export const adjustDifference = (form) => centsToYuan(new Decimal(fen(form.balance)).minus(fen(form.old_balance)).toNumber())

/** Sum of the balances of every listed account, shown as "1200.00". */
export const balanceTotal = (rows) => cent2yuanToFixed((rows ?? []).reduce((sum, row) => sum.plus(row.balance ?? 0), new Decimal(0)).toNumber(), 2)

/** A delete the page refuses before asking the server: money still on the account. */
export const holdsMoney = (record) => Number(record.balance ?? 0) !== 0
