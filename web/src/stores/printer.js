// Store "printer": the printers of the company (the two built-ins first), its print templates, and
// what the user last chose: printer, device and template per document type (kept across restarts).
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { listPrinter, listTemplate } from '@/api/printer'
import { onLocalCachesCleared } from './route'
import { BUILTIN_PRINTERS, DEFAULT_PRINTER, DEFAULT_PRINTER_ID } from '@/utils/printer/types'
import { getTemplate as getBuiltinTemplate } from '@/utils/print/templates'

const rowsOf = (answer) => {
  const data = answer?.data
  if (Array.isArray(data?.data)) return data.data
  return Array.isArray(data) ? data : []
}

export const usePrintStore = defineStore(
  'printer',
  () => {
    const printers = ref([{ ...DEFAULT_PRINTER }])
    const templates = ref([])
    const usePrinterId = ref(DEFAULT_PRINTER_ID)
    const useDeviceId = ref('')
    const useTemplates = ref({})

    async function loadPrinters() {
      const stored = rowsOf(await listPrinter({ state: 1 })).filter((printer) => printer?.state === 1)
      printers.value = [...BUILTIN_PRINTERS.map((printer) => ({ ...printer })), ...stored]
      return printers.value
    }

    const getPrinter = (id) => printers.value.find((printer) => printer._id === id) ?? null
    const getPrinterName = (id) => getPrinter(id)?.name ?? ''

    function setPrinterId(id) {
      usePrinterId.value = id ?? ''
    }

    function setDeviceId(id) {
      useDeviceId.value = id ?? ''
    }

    async function loadTemplates(force = false) {
      if (force || !templates.value.length) templates.value = rowsOf(await listTemplate({}))
      return templates.value
    }

    // A disabled template is kept but not offered.
    const getTemplateByType = (type) => templates.value.filter((template) => template.state !== 0 && (template.orders_type ?? []).includes(type))

    const getTemplate = (id) => templates.value.find((template) => template._id === id) ?? getBuiltinTemplate('a4')

    function setUseTemplate(type, template) {
      useTemplates.value = { ...useTemplates.value, [type]: template }
    }

    function forgetUseTemplate(type) {
    const { [type]: _forgotten, ...kept } = useTemplates.value
    useTemplates.value = kept
  }

  /** The template last used for the type, else the type's built-in. */
    const getUseTemplate = (type) => useTemplates.value[type] ?? getBuiltinTemplate('a4', type)

    function clear() {
      templates.value = []
    }

    /** Back to a fresh installation's state: at company switch and sign-out. */
    function reset() {
      printers.value = [{ ...DEFAULT_PRINTER }]
      templates.value = []
      usePrinterId.value = DEFAULT_PRINTER_ID
      useDeviceId.value = ''
      useTemplates.value = {}
    }

    return {
      printers,
      templates,
      usePrinterId,
      useDeviceId,
      useTemplates,
      loadPrinters,
      getPrinter,
      getPrinterName,
      setPrinterId,
      setDeviceId,
      loadTemplates,
      getTemplateByType,
      getTemplate,
      setUseTemplate,
      forgetUseTemplate,
      getUseTemplate,
      clear,
      reset,
    }
  },
  { persist: { key: 'printer', storage: localStorage, pick: ['printers', 'usePrinterId', 'useDeviceId', 'useTemplates'] } },
)

onLocalCachesCleared(() => usePrintStore().reset())
