// How a sales line is priced for a customer: the price level discount, the prices agreed with
// the customer, and the price chips the SKU dialog offers. Every pick path prices through here,
// so the line popover, scan, SKU dialog and multi-pick give the same price.
import { roundTo } from '@/utils/money'
import { getStorePrice } from '@/utils/unit'
import { levelPrice as lineLevelPrice } from '@/utils/orders/lines'

// The level rate and the level price rule live with the order records and the line engine;
// the pickers use those very functions.
export { partyDiscountRate } from '@/utils/orders/records'

const rateOf = (bizInfo) => Number(bizInfo?.discount_rate) || 0

/** Whether a sales line for this party gets a level price: a store price, or a discount rate. */
export function levelApplies(goods, bizInfo, priceName = 'price') {
  return priceName === 'price' && bizInfo?.type === 'store' && (Boolean(goods?.is_store_price) || rateOf(bizInfo) > 0)
}

/**
 * The level price in fen of a sales line, or undefined when no level applies: the agreed store
 * price when the goods has one, else `price` × the discount rate. `price` is the undiscounted
 * price of the chosen unit (default the goods' own), `scale` that unit's size in base units.
 */
export function levelPrice(goods, bizInfo, { scale = 1, price = goods?.price, priceName = 'price' } = {}) {
  if (!levelApplies(goods, bizInfo, priceName)) return undefined
  return lineLevelPrice({ ...goods, scale }, Number(price) || 0, bizInfo)
}

/** A copy of a picked goods row with `main_price` set by the level rule, unless the row has one. */
export function withLevelPrice(row, bizInfo, { priceName = 'price', scale = 1 } = {}) {
  if (!row || Object.prototype.hasOwnProperty.call(row, 'main_price')) return row
  const price = levelPrice(row, bizInfo, { priceName, scale, price: row.price })
  return price === undefined ? row : { ...row, main_price: price }
}

/**
 * The price chips of a selection (its prices are those of the chosen unit and SKU, in fen):
 * [{ type, label, price }] in display order.
 */
export function priceChips(goods, selection, bizInfo, priceName = 'price') {
  const scale = Number(selection?.scale) || 1
  const sel = selection ?? {}
  const chips = []
  if (priceName === 'price') {
    if (Number(sel.market_price) > 0) chips.push({ type: 'mp', label: '零售价', price: sel.market_price })
    chips.push({ type: 'xp', label: '批发价', price: Number(sel.price) || 0 })
    const rate = rateOf(bizInfo)
    if (rate > 0) chips.push({ type: 'dp', label: '等级价', price: roundTo((Number(sel.price) || 0) * rate / 100) })
    if (goods?.is_store_price) chips.push({ type: 'sp', label: '指定价', price: getStorePrice(goods, scale) })
    if (Number(goods?.last_price) > 0) chips.push({ type: 'lp', label: '最后售价', price: roundTo(goods.last_price * scale) })
  } else if (priceName === 'bid_price') {
    chips.push({ type: 'jp', label: '进货价', price: Number(sel.bid_price) || 0 })
    if (Number(goods?.last_bid_price) > 0)
      chips.push({ type: 'lp', label: '最后进价', price: roundTo(goods.last_bid_price * scale) })
  } else if (priceName === 'cost_price') {
    chips.push({ type: 'cp', label: '成本价', price: Number(sel.cost_price) || 0 })
    chips.push({ type: 'jp', label: '进货价', price: Number(sel.bid_price) || 0 })
    chips.push({ type: 'xp', label: '销售价', price: Number(sel.price) || 0 })
  }
  return chips
}

/** The chip chosen when the dialog opens; the same order as `levelPrice` for sales. */
export function initialChip(goods, bizInfo, priceName = 'price') {
  if (priceName === 'price') {
    if (goods?.is_store_price) return 'sp'
    return rateOf(bizInfo) > 0 ? 'dp' : 'xp'
  }
  return { bid_price: 'jp', cost_price: 'cp' }[priceName] ?? 'mp'
}

/** The price of the chosen chip, or the selection's own `priceName` field when no chip has that type. */
export function chosenPrice(chips, type, selection, priceName = 'price') {
  const chip = chips.find((item) => item.type === type)
  return chip ? chip.price : Number(selection?.[priceName]) || 0
}
