// Moving an approved trade document into or out of stock: all of it into one warehouse (asked by
// the detail page), or line by line on the stock document form, which traced goods always need.
import { useRouter } from 'vue-router'

const hasTrace = (order) => !!order?.has_trace || (order?.orders_goods ?? []).some((line) => Number(line.trace_type) > 0)

export function useStockApply(ordersType, { applyAll } = {}) {
  const router = useRouter()

  const openStockPage = (order) =>
    router.push({ path: '/stock/orders/create', query: { ordersId: order._id, ordersType, t: Date.now() } })

  function applyStockAll(order) {
    if (hasTrace(order)) return openStockPage(order)
    return applyAll?.(order)
  }

  const applyStockPart = (order) => openStockPage(order)

  return { applyStockAll, applyStockPart }
}
