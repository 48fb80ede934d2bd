// The token the page presents to the local print service and its relay: "<secret>-<device id>".
// The secret belongs to this installation (made on first use, kept in local storage apart from the
// caches a sign-out clears), so one shop's token does not open another shop's relay; the printer
// settings page shows it for the print service's own settings, and may change it.
const TOKEN_KEY = 'print_service_token'
const TOKEN_FORM = /^[A-Za-z0-9]{6,64}$/

function newSecret() {
  const letters = crypto.getRandomValues(new Uint8Array(10))
  return Array.from(letters, (n) => String.fromCharCode(97 + (n % 26))).join('')
}

export function getServiceSecret() {
  let secret = localStorage.getItem(TOKEN_KEY)
  if (!secret || !TOKEN_FORM.test(secret)) {
    secret = newSecret()
    localStorage.setItem(TOKEN_KEY, secret)
  }
  return secret
}

export const isValidServiceSecret = (text) => TOKEN_FORM.test(text ?? '')

export function setServiceSecret(text) {
  if (!isValidServiceSecret(text)) throw new Error('令牌由6-64位字母或数字组成')
  localStorage.setItem(TOKEN_KEY, text)
}

export const serviceToken = (deviceId) => `${getServiceSecret()}-${deviceId ?? ''}`
