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
