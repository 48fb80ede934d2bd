// Form rules for fields that several forms ask for the same way.
import { CAPTCHA_REGEXP, MOBILE_REGEXP, TELEPHONE_REGEXP } from './regexp'

export const mobileRules = (requiredText) => [
  { required: true, message: requiredText },
  { match: MOBILE_REGEXP, message: '手机号码格式不正确' },
]

export const captchaRules = () => [
  { required: true, message: '请先输入图形验证码' },
  { match: CAPTCHA_REGEXP, message: '图形验证码不正确' },
]

/** An optional telephone: empty, a mobile number or a fixed-line number (as the server checks). */
export const telephoneRule = () => ({
  validator: (value, callback) => {
    const text = String(value ?? '').trim()
    if (text && !MOBILE_REGEXP.test(text) && !TELEPHONE_REGEXP.test(text)) callback('联系电话格式不正确')
    else callback()
  },
})
