// Validation patterns shared by the forms.
export const MOBILE_REGEXP = /^1[3-9]\d{9}$/
export const PASSWORD_REGEXP = /^(?=.*[A-Z])(?=.*\d)[A-Z\d.]{5,}$/i
export const ACCOUNT_REGEXP = /^[a-z]\w+$/i
export const TELEPHONE_REGEXP = /^(?:0\d{2,3})?-*[1-9]\d{6,7}(?:-\d{1,4})?$/
export const CAPTCHA_REGEXP = /^[A-Z0-9]{4}$/i
