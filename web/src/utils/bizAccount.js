// The balance block (`account`) of a customer or supplier, in fen, and its formula pop-overs in yuan.
import { cent2yuanToFixed } from './money'

const yuan = (fen) => cent2yuanToFixed(fen ?? 0, 2)

export const emptyAccount = () => ({
  initial_arrears: 0,
  current_arrears: 0,
  arrears_balance: 0,
  stored_balance: 0,
  gift_balance: 0,
  available_balance: 0,
  points_balance: 0,
  total_opend: 0,
  total_settled: 0,
  total_recharge: 0,
})

/** 期初欠款 + 当前欠款 = 累计欠款. */
export const arrearsFormula = (account = {}) => [
  { label: '期初欠款', value: yuan(account.initial_arrears) },
  { label: '', value: '+' },
  { label: '当前欠款', value: yuan(account.current_arrears) },
  { label: '', value: '=' },
  { label: '累计欠款', value: yuan(account.arrears_balance) },
]

/** 储值金额 + 赠送金额 = 储值余额. */
export const storedFormula = (account = {}) => [
  { label: '储值金额', value: yuan(account.stored_balance) },
  { label: '', value: '+' },
  { label: '赠送金额', value: yuan(account.gift_balance) },
  { label: '', value: '=' },
  { label: '储值余额', value: yuan(account.available_balance) },
]
