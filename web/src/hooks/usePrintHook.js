// Printer access for the print pages: a connected client for a printer id, and reloading the list.
// The client always comes through the registry, which replaces it when its record was edited.
import { ref } from 'vue'
import { usePrintStore } from '@/stores/printer'
import { getPrinterInstance } from '@/utils/printer'

export function usePrintHook() {
  const store = usePrintStore()
  const loading = ref(false)

  async function getInsPrinter(printerId) {
    const record = store.getPrinter(printerId)
    if (!record) throw new Error('打印机配置不存在')
    const client = await getPrinterInstance(printerId, record)
    store.setPrinterId(printerId)
    return client
  }

  async function reloadPrinter() {
    loading.value = true
    try {
      await store.loadPrinters()
    } finally {
      loading.value = false
    }
  }

  return { loading, getInsPrinter, reloadPrinter }
}
