// Filters of the batch and serial-number lists: the route's goods and warehouse, then the page's own.
const text = (value) => (Array.isArray(value) ? String(value[0] ?? '') : String(value ?? ''))

export const filterFromRoute = (query = {}) => ({
  warehouseId: text(query.warehouseId) || undefined,
  goodsId: text(query.goodsId),
  goodsSkuId: text(query.goodsSkuId),
  goodsName: '',
  keyword: '',
  state: undefined,
})

/** The list query: empty filters are left out. */
export function ledgerQuery(filter) {
  const query = {}
  for (const key of ['warehouseId', 'goodsId', 'goodsSkuId', 'keyword', 'state']) {
    const value = typeof filter[key] === 'string' ? filter[key].trim() : filter[key]
    if (value !== undefined && value !== null && value !== '') query[key] = value
  }
  return query
}
