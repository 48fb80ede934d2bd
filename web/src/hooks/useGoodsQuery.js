// The goods query context of the pickers: the customer, warehouse and extra goods fields a
// document form provides, turned into the parameters every goods request of a picker adds.
import { computed, inject, unref } from 'vue'

export function useGoodsQuery() {
  const bizRef = inject('bizInfo', null)
  const warehouseRef = inject('warehouseInfo', null)
  const extRef = inject('goods-extfields', null)
  const bizInfo = computed(() => unref(bizRef) ?? null)
  const warehouseInfo = computed(() => unref(warehouseRef) ?? null)

  function goodsQuery() {
    const query = { showStock: true }
    const biz = bizInfo.value
    if (biz?.type === 'store' && biz._id) query.storeId = biz._id
    if (warehouseInfo.value?._id) query.warehouseId = warehouseInfo.value._id
    const ext = unref(extRef)
    if (Array.isArray(ext) && ext.length) query.extFields = ext
    return query
  }

  return { bizInfo, warehouseInfo, goodsQuery }
}
