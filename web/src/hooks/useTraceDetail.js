// A batch or serial-number detail page: reads the record the route's id names (again when the id
// changes while the page is shown), numbers its movements for the table, and opens linked pages.
import { computed, ref, watch } from 'vue'
import { useRoute } from '@/hooks/useRoute'
import { goodsStockPath } from '@/views/stock/goods/components/traceView'

export function useTraceDetail({ read, routeName }) {
  const { route, router, closeCurrent } = useRoute()
  const loading = ref(false)
  const record = ref({})
  const records = computed(() => (record.value.records ?? []).map((item, index) => ({ ...item, __key: index })))

  async function load() {
    const id = String(route.params.id ?? '')
    if (!id) return
    loading.value = true
    try {
      record.value = (await read(id))?.data ?? {}
    } catch {
      // The request layer has shown why.
    } finally {
      loading.value = false
    }
  }

  const push = (path) => path && router.push({ path, query: { t: Date.now() } })
  const openGoods = () => push(goodsStockPath(record.value.goods_id ?? record.value.goods?._id))

  watch(() => route.params.id, () => route.name === routeName && load(), { immediate: true })

  return { record, records, loading, push, openGoods, closeCurrent }
}
