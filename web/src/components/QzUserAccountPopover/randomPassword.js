import { randomHex } from '@/utils/common'
import { PASSWORD_REGEXP } from '@/utils/regexp'

// Nine random hexadecimal characters, drawn again until they hold a letter
// and a digit, so the password passes the form's own pattern.
export function randomPassword() {
  let password
  do password = randomHex(9)
  while (!PASSWORD_REGEXP.test(password))
  return password
}
