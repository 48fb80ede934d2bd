// The custom delivery order's form: an empty one, one filled from a saved order, the address blocks
// filled from the address parser, the checks before it is sent, and what is sent.

import { composeAddress, emptyAddress } from '@/components/QzBizAddress/addressBlock'

const copy = (value) => JSON.parse(JSON.stringify(value ?? null))

const ORDER_KEYS = ['rel_no', 'goods_name', 'goods_tyname', 'weight', 'volume', 'remark']

export function deliverForm(order = null, now = Date.now()) {
  const form = { orders_date: now, rec_man: emptyAddress(), send_man: emptyAddress(), rel_no: '', goods_name: '', goods_tyname: '', weight: 0.5, volume: 0, remark: '' }
  if (!order) return form
  if (order.orders_date) form.orders_date = order.orders_date
  for (const key of ['rec_man', 'send_man']) form[key] = { ...emptyAddress(), ...copy(order[key] ?? {}) }
  for (const key of ORDER_KEYS) if (order[key] !== undefined && order[key] !== null) form[key] = order[key]
  return form
}

/**
 * Fills a block from the parser's result. The receiver's telephone falls back to the mobile; the
 * sender is reached by mobile, which falls back to the telephone.
 */
export function applyParsed(block, result = {}, role = 'receiver') {
  if (result.name) block.contact = result.name
  if (role === 'receiver') {
    if (result.mobile) block.mobile = result.mobile
    if (result.phone || result.mobile) block.telephone = result.phone || result.mobile
  } else if (result.mobile || result.phone) {
    block.mobile = result.mobile || result.phone
  }
  if (result.address || result.details) block.address = result.address || result.details
  if (result.province) block.regions = [result.province, result.city, result.area].filter(Boolean)
  if (result.code) block.regioncode = result.code
  block.addressfull = composeAddress(block)
}

/** The first thing the form lacks, in the order the user is told; '' when it may be sent. */
export function formProblem(form) {
  if (!form.orders_date) return '请选择发货日期'
  const rec = form.rec_man
  if (!rec || !Object.values(rec).some((value) => (Array.isArray(value) ? value.length : value))) return '请填写收件人信息'
  if (!rec.contact) return '联系人不能为空'
  if (!rec.telephone && !rec.mobile) return '联系电话不能为空'
  if (!rec.regioncode && !rec.regions?.length) return '请选择所属地区'
  if (!rec.address) return '联系地址不能为空'
  if (!String(form.goods_name ?? '').trim()) return '请填写物品名称'
  return ''
}

export function formData(form) {
  const data = copy(form)
  for (const key of ['rec_man', 'send_man']) data[key].addressfull = composeAddress(data[key])
  return data
}
