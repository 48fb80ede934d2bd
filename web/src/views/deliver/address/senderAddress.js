// A sender address: the dialog's checks, the parser's fill, and the label the picker shows.
import { composeAddress } from '@/components/QzBizAddress/addressBlock'
import { maskPhone } from '@/utils/common'
import { MOBILE_REGEXP, TELEPHONE_REGEXP } from '@/utils/regexp'

export const emptySender = () => ({ contact: '', mobile: '', telephone: '', address: '', regions: [], regioncode: '', state: 1 })

const SENDER_KEYS = Object.keys(emptySender())

export function senderForm(record = {}) {
  const form = emptySender()
  for (const key of SENDER_KEYS) if (record[key] !== undefined && record[key] !== null) form[key] = key === 'regions' ? [...record[key]] : record[key]
  return form
}

const length = (text) => [...String(text ?? '')].length

/** The dialog's rules: the first failing message per field. */
export function senderRules(form) {
  const phoneRule = (other, pattern, lengths, wrong, either, range) => ({
    validator: (value, callback) => {
      if (!value) return callback(form[other] ? undefined : either)
      if (length(value) < lengths[0] || length(value) > lengths[1]) return callback(range)
      callback(pattern.test(value) ? undefined : wrong)
    },
  })
  return {
    contact: [
      { required: true, message: '请填写联系人名称' },
      { minLength: 2, maxLength: 16, message: '长度在 2 - 16个字符' },
    ],
    mobile: [phoneRule('telephone', MOBILE_REGEXP, [11, 11], '请填写正确的手机号', '手机号或电话号必填一个', '长度在 11 个字符')],
    telephone: [phoneRule('mobile', TELEPHONE_REGEXP, [5, 14], '请填写正确的电话号码', '电话号码或手机号必填一个', '长度在 5 - 14 个字符')],
    regioncode: [{ required: true, message: '请选择所在地区' }],
    address: [{ required: true, message: '请填写详细地址' }],
  }
}

export function applyParsedSender(form, result = {}) {
  if (result.name) form.contact = result.name
  if (result.mobile) form.mobile = result.mobile
  if (result.phone) form.telephone = result.phone
  if (result.address || result.details) form.address = result.address || result.details
  if (result.province) form.regions = [result.province, result.city, result.area].filter(Boolean)
  if (result.code) form.regioncode = result.code
}

export const senderData = (form) => ({ ...form, regions: [...form.regions], addressfull: composeAddress(form) })

/** "contact - phone (middle digits masked) - address". */
export function senderLabel(address) {
  const phone = address.mobile || address.telephone || ''
  return [address.contact, maskPhone(phone), address.addressfull].filter(Boolean).join(' - ')
}
