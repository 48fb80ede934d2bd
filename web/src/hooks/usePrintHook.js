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
    // Taken before connecting: a slow connection to an earlier printer must not put that printer
    // back after the user has chosen another.
    store.setPrinterId(printerId)
    return getPrinterInstance(printerId, record)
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
