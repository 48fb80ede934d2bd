// The warehouse list shared by every warehouse picker of one page load.
import { ref } from 'vue'
import { listWarehouse } from '@/api/warehouse'

const warehouseList = ref([])

const setWarehouseList = (list) => {
  warehouseList.value = list ?? []
}

export function useWarehouse(options = {}) {
  const loading = ref(false)

  async function loadData() {
    if (warehouseList.value.length) return warehouseList.value
    loading.value = true
    try {
      const data = (await listWarehouse({}))?.data
      setWarehouseList(Array.isArray(data) ? data : data?.data)
      options.onSuccess?.(warehouseList.value)
      return warehouseList.value
    } finally {
      loading.value = false
    }
  }

  function reloadData() {
    warehouseList.value = []
    return loadData()
  }

  const clear = () => setWarehouseList([])

  return { loading, warehouseList, setWarehouseList, loadData, reloadData, clear }
}
