// Initial stock rows of one warehouse: quantity, cost price and total amount,
// each derived from the other two when a cell is left.
import { cartesian, roundTo } from '@/utils'

export function createStockRows(warehouseId, unit, specList) {
  const specs = (specList ?? []).filter((spec) => spec.values?.length)
  if (!specs.length) return [{ warehouse_id: warehouseId, unit, cost_price: 0, cost_amount: 0, stock_num: 0 }]
  return cartesian(specs.map((spec) => spec.values)).map((skus) => ({
    warehouse_id: warehouseId,
    name: skus.join('/'),
    skus,
    unit,
    cost_price: '',
    cost_amount: '',
    stock_num: '',
  }))
}

const numberOr0 = (value) => (value === '' || value === null || value === undefined ? 0 : Number(value) || 0)

/** Recomputes a row after `field` was left; a total with no quantity keeps the cost price. */
export function recomputeStockRow(row, field) {
  row.stock_num = numberOr0(row.stock_num)
  if (field === 'cost_amount') {
    row.cost_amount = roundTo(numberOr0(row.cost_amount), 3)
    if (row.stock_num !== 0) row.cost_price = roundTo(row.cost_amount / row.stock_num, 3)
    return row
  }
  row.cost_price = roundTo(numberOr0(row.cost_price), 3)
  row.cost_amount = roundTo(row.stock_num * row.cost_price, 3)
  return row
}
