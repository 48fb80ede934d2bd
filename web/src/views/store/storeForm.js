// The customer record as the dialog edits it: defaults, the credit limit in yuan (fen on the
// wire), price levels, the fields a parsed address fills, and the detail page's account rows.
import { blankParty, creditLimitText, toPartyForm } from '@/utils/partyForm'
import { cent2yuanToFixed } from '@/utils'

export { creditLimitText, toPartyPayload as toStorePayload } from '@/utils/partyForm'

export const PRICE_LEVEL_OPTIONS = [
  { value: 0, label: '标准售价', short: '标准' },
  { value: 1, label: '一级售价', short: '一级' },
  { value: 2, label: '二级售价', short: '二级' },
  { value: 3, label: '三级售价', short: '三级' },
  { value: 9, label: '自定义', short: '自定义' },
]
export const CUSTOM_LEVEL = 9

/** "标准" … "自定义" in the list; "标准售价" … "自定义售价" on the detail page. */
export function levelText(grade, long = false) {
  const level = PRICE_LEVEL_OPTIONS.find((item) => item.value === Number(grade ?? 0))
  if (!level) return ''
  if (!long) return level.short
  return level.value === CUSTOM_LEVEL ? '自定义售价' : level.label
}

export const blankStore = () => ({
  ...blankParty(),
  cate_ids: [],
  cate_names: [],
  area_ids: [],
  area_names: [],
  create_mid: '',
  sale_grade: 0,
  sale_discount_rate: 10,
})

/** A customer record (fen) as the dialog's form (yuan). */
export const toStoreForm = (record = {}) => toPartyForm(record, blankStore())

/** What a parsed pasted address fills in the customer dialog; parts the text lacked are left out. */
export function storeFieldsFromAddress(result) {
  const regions = [result.province, result.city, result.area, result.details].map((part) => part ?? '')
  const fields = {
    name: result.name ?? '',
    contact: result.name ?? '',
    telephone: result.mobile || result.phone || '',
    regioncode: result.code ?? '',
    address: regions.filter(Boolean).join(' '),
  }
  const filled = Object.fromEntries(Object.entries(fields).filter(([, value]) => value))
  return regions.some(Boolean) ? { ...filled, regions } : filled
}

const yuan = (fen) => cent2yuanToFixed(fen ?? 0, 2)

/** The detail page's 账务信息 rows of a customer (its record with `account`). */
export function accountRows(store) {
  const a = store.account ?? {}
  return [
    { label: '信用额度:', value: creditLimitText(store.max_debt_amount) },
    { label: '期初欠款:', value: yuan(a.initial_arrears) },
    { label: '当前欠款:', value: yuan(a.arrears_balance) },
    { label: '储值余额:', value: yuan(a.stored_balance) },
    { label: '赠送金额:', value: yuan(a.gift_balance) },
    { label: '积分余额:', value: a.points_balance ?? 0 },
    { label: '累计销售:', value: yuan(a.total_opend) },
    { label: '累计收款:', value: yuan(a.total_settled) },
    { label: '其他收款:', value: yuan(a.total_settled) },
    { label: '累计充值:', value: yuan(a.total_recharge) },
  ]
}
