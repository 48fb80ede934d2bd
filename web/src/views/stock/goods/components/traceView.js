// Display rules shared by the batch and serial-number ledgers: expiry, remaining validity,
// quantities in the goods' stock unit, and the direction of a serial-number movement.
import { formatDate } from '@/utils'
import { formatUnitQty } from '@/utils/unit'

const DAY = 86400000

export const isExpired = (record, now = Date.now()) => !!record?.expire_date && Number(record.expire_date) < now

/** "~" without an expiry date, "已过期" when it has passed, else the whole days left rounded up. */
export function validityText(expireDate, now = Date.now()) {
  if (!expireDate) return '~'
  const left = Number(expireDate) - now
  return left <= 0 ? '已过期' : `${Math.ceil(left / DAY)} 天`
}

/** A batch quantity (base units) as text in the goods' stock unit, else its unit. */
export function batchQtyText(quantity, goods = {}) {
  return formatUnitQty(Number(quantity) || 0, goods.unit_list ?? [], goods.stock_unit || goods.unit || '')
}

export const dayText = (value, empty = '~') => (value ? formatDate(value, 'YYYY-MM-DD') : empty)
export const timeText = (value, empty = '~') => (value ? formatDate(value, 'YYYY-MM-DD HH:mm:ss') : empty)

/** The state a batch shows: a normal batch past its expiry shows as expired. */
export const shownBatchState = (batch, now = Date.now()) =>
  Number(batch?.state) === 1 && isExpired(batch, now) ? 2 : Number(batch?.state)

/** "入库" or "出库", with "(撤销)" when the movement runs against its business type. */
export function serialMoveText(record) {
  const type = Number(record?.type)
  const text = type > 0 ? '入库' : '出库'
  return type * Number(record?.stk_type) < 0 ? `${text}(撤销)` : text
}

export const recordTime = (record) => timeText(record?.date ?? record?.create_time, '-')

/** Goods stock page of a goods (and SKU). */
export const goodsStockPath = (goodsId, skuId) =>
  goodsId ? (skuId ? `/stock/goods/detail/${goodsId}/${skuId}` : `/stock/goods/detail/${goodsId}`) : ''

export const pictureOf = (img) => img || 'static/images/empty.png'
