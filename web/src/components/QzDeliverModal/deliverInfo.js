// Delivery details of a sale: the delivery kinds, and the customer snapshot's address filled from
// the address parser or from a position scanned on a phone.
export const DELIVER_TYPES = [
  { label: '商家配送', value: 1 },
  { label: '物流快递', value: 2 },
  { label: '客户自提', value: 3 },
]

/**
 * Fills the snapshot's delivery fields from the address parser's result. Parts the parser did not
 * find leave what the clerk had typed.
 */
export function applyParsedAddress(store, result = {}) {
  const telephone = result.mobile || result.phone
  const address = result.address || result.details
  if (result.name) store.contact = result.name
  if (telephone) store.telephone = telephone
  if (address) store.address = address
  if (result.province) store.regions = [result.province, result.city, result.area].filter(Boolean)
  if (result.code) store.regioncode = result.code
}

/** A position scanned on the phone: the map position, and its address when the phone sent one. */
export function applyLocation(store, result = {}) {
  if (result.address) store.address = result.address
  store.localtion = {
    latitude: result.latitude,
    longitude: result.longitude,
    address: result.address ?? '',
    name: result.name ?? '',
  }
}

// Plain copies: the values may be reactive.
const copy = (value) => JSON.parse(JSON.stringify(value))

const ADDRESS_KEYS = ['name', 'contact', 'telephone', 'address', 'regions', 'regioncode', 'localtion']

/**
 * The delivery dialog's working model from {deliverType, deliverDate, bizInfo}: 商家配送 today unless
 * the data says otherwise; the address kept under `store`, as the order form keeps it.
 */
export function deliverForm(data = {}, now = Date.now()) {
  const bizInfo = data.bizInfo ?? {}
  const store = { name: '', contact: '', telephone: '', address: '', regions: [], regioncode: '', localtion: {} }
  for (const key of ADDRESS_KEYS) if (bizInfo[key] !== undefined && bizInfo[key] !== null) store[key] = copy(bizInfo[key])
  return { deliver_type: Number(data.deliverType) || 1, deliver_date: Number(data.deliverDate) || now, store }
}

/** What the dialog hands back: {deliverType, deliverDate, bizInfo}, a copy. */
export function deliverResult(form) {
  return {
    deliverType: form.deliver_type,
    deliverDate: form.deliver_date,
    bizInfo: copy(form.store),
  }
}
