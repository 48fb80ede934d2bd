// Held order forms of one document type: hold (insert or overwrite), list, clear all.
import { ref, toValue } from 'vue'
import { clearPendingOrders, listPendingOrders, savePendingOrders } from '@/api/pending'

export function usePendingOrders(ordersType) {
  const list = ref([])
  const loading = ref(false)

  async function holdOrders({ data, remark, ordersId = '' }) {
    const answer = await savePendingOrders({ data, ordersType: toValue(ordersType), remark, ordersId })
    return answer?.data
  }

  // A failed load leaves the previous list.
  async function loadList() {
    loading.value = true
    try {
      const answer = await listPendingOrders(toValue(ordersType))
      const rows = Array.isArray(answer?.data) ? answer.data : answer?.data?.data
      if (Array.isArray(rows)) list.value = rows
    } catch {
      // keep what was shown
    } finally {
      loading.value = false
    }
  }

  async function clearAll() {
    await clearPendingOrders(toValue(ordersType))
    await loadList()
  }

  return { list, loading, holdOrders, loadList, clearAll }
}
