// The goods form's record: defaults, loading a stored goods into the form,
// applying the unit and option dialogs, and building the save payload.
// Money: one rule both ways — every key the money helper names is fen on the
// wire and yuan in the form, so nothing grows ×100 on a round trip.
import { centsToYuan, cloneData, mapMoneyFields, yuanToCents } from '@/utils'
import { PRICE_KEYS } from './skuRows'

export function defaultGoodsForm() {
  return {
    name: '', code: '', img: '', cid: '', remark: '', unit: '', unit_desc: '', spec: '', price_range_text: '',
    brand_id: '', brand_name: '', supplier_id: '', supplier_name: '', producer: '', desc: '',
    sales_unit: '', purchase_unit: '', stock_unit: '',
    imgs: [], cids: [], cid_names: [], unit_list: [], spec_list: [], stock_datas: [],
    state: 1,
    price: 0, bid_price: 0, market_price: 0, min_price: 0,
    weight: 0, volume: 0, warranty: 0, trace_type: 0,
    sku_datas: [{ name: '', unit: '件', scale: 1, price: 0, bid_price: 0, market_price: 0, min_price: 0 }],
    sku_count: 1,
    sku_diff_price: false, sn_trace: false, bn_trace: false,
  }
}

// A copy is a new goods: it never carries the source's identity, number or maker.
const IDENTITY_KEYS = ['_id', 'code', 'create_time', 'update_time', 'create_uid', 'create_uname', 'create_mid']
const ROW_IDS = ['_id', 'sku_id']
const dropKeys = (target, keys) => keys.forEach((key) => delete target[key])
// `sku_diff_price` is a flag under a money-like name; it never goes through the conversion.
function mapMoney(target, fn) {
  const { sku_diff_price: flag } = target
  mapMoneyFields(target, fn)
  if (flag !== undefined) target.sku_diff_price = flag
  return target
}
const toYuan = (target) => mapMoney(target, centsToYuan)
const toFen = (target) => mapMoney(target, yuanToCents)

export function fromRecord(record, { copy = false } = {}) {
  const form = { ...defaultGoodsForm(), ...cloneData(record) }
  toYuan(form)
  form.min_price ??= 0
  form.sku_datas = (form.sku_datas ?? []).map((row) => toYuan({ min_price: 0, ...row }))
  if (!form.sku_datas.length) {
    const prices = Object.fromEntries(PRICE_KEYS.map((key) => [key, form[key] ?? 0]))
    form.sku_datas = [{ name: '', unit: form.unit, scale: 1, ...prices }]
  }
  if (!form.unit_list?.length) form.unit_list = [{ unit: form.unit, scale: 1 }]
  form.sku_diff_price = Boolean(form.sku_diff_price) || form.sku_datas.length > form.unit_list.length
  form.stock_datas = (form.stock_datas ?? []).map(toYuan)
  form.sn_trace = [1, 3].includes(form.trace_type)
  form.bn_trace = [2, 3].includes(form.trace_type)
  if (copy) {
    dropKeys(form, IDENTITY_KEYS)
    form.sku_datas.forEach((row) => dropKeys(row, ROW_IDS))
  }
  return form
}

/** "瓶 / 箱(=12瓶)"; the stored text wins when there is one. */
export function unitText(form) {
  if (form.unit_desc) return form.unit_desc
  const base = form.unit_list?.[0]?.unit ?? form.unit
  return (form.unit_list ?? [])
    .map((entry) => (entry.scale && entry.scale !== 1 ? `${entry.unit}(=${entry.scale}${base})` : entry.unit))
    .join(' / ')
}

/** "颜色(2) | 尺码(3)" */
export const specText = (specList) => (specList ?? []).map((spec) => `${spec.name}(${spec.values?.length ?? 0})`).join(' | ')

/** The first check an auxiliary unit row fails, or "". */
export function auxUnitError(row, baseUnit) {
  if (!row.unit) return '请选择辅助单位'
  if (row.unit === baseUnit) return '辅助单位不能与基本单位相同'
  if (row.scale === '' || row.scale === null || row.scale === undefined) return '填写单位换算比值'
  if (Number(row.scale) === 1) return '辅助单位换算数量不能为1'
  return ''
}

export function buildUnitList(baseUnit, auxRows) {
  const unitList = [
    { unit: baseUnit, scale: 1 },
    ...auxRows.map((row) => ({ unit: row.unit, scale: Number(row.scale), desc: `(=${row.scale}${baseUnit})` })),
  ]
  const unitDesc = unitList.map((entry) => entry.unit + (entry.desc ?? '')).join(' / ')
  return { unitList, unitDesc }
}

/** A new base unit: the first list entry and every base-unit price row take its name. */
export function applyBaseUnit(form, unit) {
  if (form.unit_list?.length) form.unit_list[0] = { ...form.unit_list[0], unit, scale: 1 }
  else form.unit_list = [{ unit, scale: 1 }]
  form.unit = unit
  form.sku_datas.forEach((row) => {
    if (!row.scale || row.scale === 1) row.unit = unit
  })
}

export function applyUnits(form, { baseUnit, unitList, unitDesc, salesUnit, purchaseUnit, stockUnit }) {
  if (baseUnit !== form.unit) applyBaseUnit(form, baseUnit)
  form.unit = baseUnit
  form.unit_desc = unitDesc
  form.unit_list = unitList
  if (salesUnit) form.sales_unit = salesUnit
  if (purchaseUnit) form.purchase_unit = purchaseUnit
  if (stockUnit) form.stock_unit = stockUnit
  const names = unitList.map((entry) => entry.unit)
  form.sku_datas = form.sku_datas.filter((row) => names.includes(row.unit))
}

/** One option with one value is a plain option text, not a list. */
export function applySpecs(form, specList) {
  if (specList.length === 1 && specList[0].values.length === 1) {
    form.spec = specList[0].values[0]
    form.spec_list = []
  } else {
    if (specList.length) form.spec = ''
    form.spec_list = specList
  }
}

function priceRangeText(rows) {
  const prices = rows.map((row) => Number(row.price) || 0)
  const low = Math.min(...prices)
  const high = Math.max(...prices)
  return low === high ? `${low}` : `${low}~${high}`
}

/** The record sent to the server; `goodsId` is empty for a new goods and a copy. */
export function toPayload(form, { goodsId = '', stockOn = false } = {}) {
  const data = cloneData(form)
  data.goods_id = goodsId
  data.unit = String(data.unit ?? '').trim()
  if (!data.unit_list?.length) data.unit_list = [{ unit: data.unit, scale: 1 }]
  if (data.imgs?.length) data.img = data.imgs[0]
  const baseRows = data.sku_datas.filter((row) => row.unit === data.unit)
  if (baseRows.length > 1) data.price_range_text = priceRangeText(baseRows)
  toFen(data)
  data.sku_datas = data.sku_datas.map((row) => {
    if (!goodsId) dropKeys(row, ROW_IDS)
    return toFen(row)
  })
  PRICE_KEYS.forEach((key) => {
    data[key] = data.sku_datas[0]?.[key] ?? 0
  })
  data.sku_count = data.sku_datas.length
  data.stock_datas = stockOn && data.stock_datas?.length ? data.stock_datas.map(toFen) : []
  data.trace_type = Number(data.trace_type) || 0
  return data
}
