// The transfer dialog's record, rules and payload: yuan in the form, fen on the wire.
import { yuanToCents } from '@/utils/money'

const DEFAULT_ACCOUNT = { code: '10', name: '微 信' }
const isEmpty = (value) => value === undefined || value === null || value === ''
const fen = (yuan) => (isEmpty(yuan) ? 0 : yuanToCents(yuan))

export const blankTransfer = (now = Date.now()) => ({
  account_id: DEFAULT_ACCOUNT.code,
  account_name: DEFAULT_ACCOUNT.name,
  orders_date: now,
  rec_account_id: DEFAULT_ACCOUNT.code,
  rec_account_name: DEFAULT_ACCOUNT.name,
  rec_orders_date: now,
  actual_money: 0,
  fee_money: 0,
  fee_paytype: 0,
  remark: '',
  vouchers: [],
})

/** Form rules; `form` is read when the receiving account is checked against the outgoing one. */
export const transferRules = (form) => ({
  account_id: [{ required: true, message: '请选择转出账户' }],
  orders_date: [{ required: true, message: '请选择转出日期' }],
  rec_account_id: [
    { required: true, message: '请选择转入账户' },
    {
      validator: (value, callback) => callback(value === form.account_id ? '转出账户和转入账户不能相同' : undefined),
    },
  ],
  rec_orders_date: [{ required: true, message: '请选择转入日期' }],
  actual_money: [
    { required: true, message: '请填写转账金额' },
    { validator: (value, callback) => callback(!(Number(value) > 0) ? '转账金额必须大于0' : undefined) },
  ],
})

/** What save sends: the amounts in fen, empty counting as 0. */
export const toTransferPayload = (form) => ({ ...form, actual_money: fen(form.actual_money), fee_money: fen(form.fee_money) })

/** The account that bears the fee, by name. */
export const feePayerName = (record) => (record?.fee_paytype === 1 ? record.rec_account_name : record?.account_name) ?? ''
