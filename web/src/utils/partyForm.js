// What the customer and supplier dialogs share: a record (fen) as a form (yuan) and back.
import { centsToYuan, cent2yuanToFixed, yuanToCents } from './money'

const isEmpty = (value) => value === undefined || value === null || value === ''

/** The fields both dialogs start from; each adds its own (group, member, price level …). */
export const blankParty = () => ({
  name: '',
  code: '',
  contact: '',
  telephone: '',
  address: '',
  regions: [],
  regioncode: '',
  remark: '',
  state: 1,
  max_debt_amount: undefined,
  show_identity: false,
  identity: { business_name: '', business_no: '', bank_name: '', bank_accno: '' },
  imgs: [],
})

/** Every field but the id and the balances over the blank form; the number is `code`, else `no`. */
export function toPartyForm(record, blank) {
  const { _id, account, ...fields } = record ?? {}
  return {
    ...blank,
    ...fields,
    code: fields.code || fields.no || '',
    identity: { ...(blank.identity ?? {}), ...(fields.identity ?? {}) },
    max_debt_amount: isEmpty(fields.max_debt_amount) ? undefined : centsToYuan(fields.max_debt_amount),
  }
}

/** The form as `data` of a save: the first photo as `img`, the credit limit in fen (empty = 0). */
export function toPartyPayload(form) {
  return {
    ...form,
    img: form.imgs?.[0] ?? '',
    max_debt_amount: isEmpty(form.max_debt_amount) ? 0 : yuanToCents(form.max_debt_amount),
  }
}

/** Credit limit of a record (fen) as shown: "1.50". */
export const creditLimitText = (fen) => cent2yuanToFixed(fen ?? 0, 2)
