// The selection of the SKU dialog: initial values, the prices of the chosen unit and
// option, which option values are drawn disabled, and the line it hands over.
import { centsToYuan, roundTo } from '@/utils/money'

const PRICE_KEYS = ['price', 'bid_price', 'market_price', 'min_price', 'cost_price']

const groupsOf = (goods) => goods?.spec_list ?? []

/** Initial option values: given, else the first SKU row's, else each group's first value, else blanks. */
export function initialSkus(goods, skus) {
  if (skus?.length) return [...skus]
  const first = goods?.sku_datas?.[0]?.skus
  if (first?.length) return [...first]
  const groups = groupsOf(goods)
  const firstValues = groups.map((group) => group.values?.[0]).filter((value) => value !== undefined)
  if (firstValues.length) return firstValues
  return groups.map(() => '')
}

export function newSelection(goods, options = {}) {
  return {
    _id: goods?._id,
    sku_id: '',
    unit: options.unit || goods?.unit || '',
    unit_desc: options.unit_desc || '',
    scale: Number(options.scale) || Number(goods?.scale) || 1,
    skus: initialSkus(goods, options.skus),
    matched: false,
    ...Object.fromEntries(PRICE_KEYS.map((key) => [key, 0])),
  }
}

// Stock is costed per goods and base unit, so a price row carries no cost of its own: a unit's
// cost is the goods' cost × its scale.
function setPrices(selection, prices, scale, skuId, goods) {
  for (const key of PRICE_KEYS) selection[key] = roundTo((Number(prices[key]) || 0) * scale)
  if (!(Number(prices.cost_price) > 0)) selection.cost_price = roundTo((Number(goods?.cost_price) || 0) * selection.scale)
  selection.sku_id = skuId ?? ''
  selection.matched = true
  return selection
}

/**
 * Sets the prices and `sku_id` of the chosen unit and values; `matched` tells whether it found
 * them. With per-SKU prices a combination is priced by its own rows only: a combination without
 * one stays unmatched ("该单品缺失") rather than taking another combination's price and id.
 */
export function resolvePrices(goods, selection) {
  const rows = goods?.sku_datas ?? []
  const name = selection.skus.join('/')
  const perSku = Boolean(goods?.sku_diff_price) && groupsOf(goods).length > 0
  const own = rows.find((r) => r.name === name && r.unit === selection.unit) ?? (perSku ? undefined : rows.find((r) => r.unit === selection.unit))
  if (own) return setPrices(selection, own, 1, own.sku_id, goods)
  const unit = (goods?.unit_list ?? []).find((entry) => entry.unit === selection.unit)
  if (unit) {
    const scale = Number(unit.scale) || 1
    if (!perSku) return setPrices(selection, goods, scale, '', goods)
    // A unit without rows of its own follows the combination's base-unit row.
    const base = rows.find((r) => r.name === name && r.unit === goods.unit)
    if (base) return setPrices(selection, base, scale, base.sku_id, goods)
  }
  for (const key of PRICE_KEYS) selection[key] = 0
  selection.sku_id = ''
  selection.matched = false
  return selection
}

/** Whether an option value is drawn disabled: only with per-SKU prices, when no row fits it. */
export function valueDisabled(goods, selection, groupIndex, value) {
  if (!goods?.sku_diff_price) return false
  const chosen = groupsOf(goods).map((_, i) => selection.skus[i] ?? '')
  const has = (i) => Boolean(chosen[i])
  const others = chosen.map((_, i) => i).filter((i) => i !== groupIndex)
  const withValue = chosen.map((v, i) => (i === groupIndex ? value : v))
  const compatible = (row) => {
    if ((row.skus ?? [])[groupIndex] !== value) return false
    if (!chosen.some((_, i) => has(i))) return true
    if (!others.some(has)) return true
    if (has(groupIndex) && others.some((i) => !has(i))) return true
    if (!has(groupIndex)) {
      const filled = withValue.map((v, i) => v || (row.skus ?? [])[i] || '')
      return (row.name ?? '').includes(filled.join('/'))
    }
    return (row.name ?? '').includes(withValue.join('/'))
  }
  return !(goods.sku_datas ?? []).some(compatible)
}

/** A `PickedGoodsLine` of the selection at the given price (fen), quantity 1. */
export function buildLine(goods, selection, price) {
  const { sku_datas: _skuRows, ...rest } = goods ?? {}
  const groups = groupsOf(goods)
  const spec = groups.length ? selection.skus.join('/') : (goods?.spec ?? '')
  return {
    ...rest,
    _id: goods?._id,
    sku_id: selection.sku_id ?? '',
    unit: selection.unit,
    unit_desc: selection.unit_desc,
    scale: selection.scale,
    skus: [...selection.skus],
    spec,
    ...Object.fromEntries(PRICE_KEYS.map((key) => [key, selection[key]])),
    main_price: price,
    goods_price: centsToYuan(price),
    goods_num: 1,
    gift: false,
  }
}

/** Adds a line to the collected ones: the same unit and options grows by one (gifts apart). */
export function collect(lines, line) {
  const same = lines.find((item) => Boolean(item.gift) === Boolean(line.gift) && item.unit === line.unit && item.spec === line.spec)
  if (!same) return [...lines, line]
  same.goods_num = roundTo((Number(same.goods_num) || 0) + 1)
  if (!line.gift) same.goods_price = line.goods_price
  return [...lines]
}
