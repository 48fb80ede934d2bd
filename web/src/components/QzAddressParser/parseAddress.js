// The first result of the address-parse library for a pasted text ({ name, mobile, phone,
// province, city, area, details, code, ... }); null for blank text.
import AddressParse from 'address-parse'

const library = AddressParse.default ?? AddressParse

export function parseAddress(text) {
  if (!text || !String(text).trim()) return null
  const [result] = library.parse(String(text))
  return result ?? null
}
