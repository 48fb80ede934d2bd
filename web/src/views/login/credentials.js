// What the login form sends, and where a successful sign-in leads.
const MOBILE_ACCOUNT = /^1\d{10}$/

export function buildCredentials({ username, password, captcha }) {
  const credentials = { password, captcha }
  if (MOBILE_ACCOUNT.test(username)) credentials.mobile = username
  else if (username.includes('@')) credentials.email = username.trim()
  else credentials.username = username.trim()
  return credentials
}

export function locationAfterLogin(query) {
  const { redirect, ...rest } = query
  return { path: redirect || '/', query: rest }
}

// How a failed sign-in changes the captcha row; null when the failure is not about it.
// A wrong password renews a captcha already shown but does not bring the row up.
export function captchaAfterLoginError(code) {
  if (code === 'uni-id-captcha-required') return { show: true, renew: false }
  if (code === 'uni-captcha-verify-fail' || code === 10104) return { show: true, renew: true }
  if (code === 'uni-id-password-error') return { show: false, renew: true }
  return null
}
