// The working of a trade document form, whatever its kind: the model and the line table, opening
// the page for its route (new, edit, copy, ...), loading a stored document, the header totals,
// holding the form, and saving it, which closes the tab and opens the saved document. Unsaved
// work is never dropped without asking (useUnsavedGuard).
// The kind passes in what differs: its model, its loaders per route, its payload and its party.
import { nextTick, reactive, ref } from 'vue'
import { Message, Modal } from '@arco-design/web-vue'
import { useFormPage } from '@/hooks/useFormPage'
import { useRoute } from '@/hooks/useRoute'
import { useSaveShortcut } from '@/hooks/useSaveShortcut'
import { applyTotals } from '@/utils/orders'

/**
 * - `blank()`: the model of a new document; `title`: its title.
 * - `open(query)`: loads what the route asks for, answering the title (nothing: the new document's).
 *   It runs after the form was reset, a tick after this call at the earliest, so it may use what
 *   this call answers.
 * - `payload(form, lines)`: the save body; `save(id, data, seen)`: the save action (`seen`: the
 *   revision of the edited document as it was read).
 * - `partyKey`, `partyRequired`: the party's id field and the message when it is missing.
 * - `detailPath`: the saved document's page, followed by "/" and its id.
 * - `heldRemark(form)`: the remark of a held form.
 */
export function useOrdersForm({ blank, title: newTitle, open, payload, save, partyKey, partyRequired, detailPath, heldRemark }) {
  const { route } = useRoute()
  const formRef = ref()
  const tableRef = ref()
  const form = reactive(blank())
  const documentId = ref('')
  // The revision of the document being edited as it was read: the back end refuses the save once
  // someone else changed it (approved it, say) in between.
  const revision = ref(null)
  const pendingId = ref('')
  const title = ref(newTitle)
  const loading = ref(false)
  const saving = ref(false)

  function fill(values) {
    Object.keys(form).forEach((key) => delete form[key])
    Object.assign(form, values)
  }

  async function reset() {
    fill(blank())
    documentId.value = ''
    revision.value = null
    pendingId.value = ''
    title.value = newTitle
    formRef.value?.clearValidate()
    await nextTick()
    tableRef.value?.clearData()
  }

  // Shows why something failed unless the request layer has done so already.
  function report(error, fallback) {
    if (error?.answer || error?.response || error?.isAxiosError) return
    Message.error(error?.message || fallback)
  }

  async function loadLines(lines) {
    await nextTick()
    await tableRef.value?.initData(lines, true)
  }

  /** Reads a document with `read` and loads it as `take` says (`take` answers its lines, in fen). */
  async function loadDocument(id, read, take) {
    loading.value = true
    try {
      const { data } = await read(id)
      if (!data) throw new Error('加载数据失败')
      if (id === documentId.value) revision.value = data.revision ?? null
      await loadLines(take(data))
    } catch (error) {
      report(error, '加载数据失败')
    } finally {
      loading.value = false
    }
  }

  const { guard, finish, cancel } = useFormPage({
    snapshot: () => ({ form, lines: tableRef.value?.getListData() ?? [] }),
    routeName: route.name,
    open: async () => {
      await reset()
      title.value = (await open(route.query)) || newTitle
    },
  })

  // Leaving the fee or the discount field recomputes the total (the discount held within the goods total).
  const refreshTotal = () => applyTotals(form)

  // Every change of the lines moves the goods total, so the discount is held within it again.
  function onTableChange() {
    if (tableRef.value) applyTotals(form, tableRef.value.getSummaryData())
  }

  function body() {
    onTableChange()
    return payload(form, tableRef.value.getResultData())
  }

  function pendingData() {
    if (!tableRef.value?.getListData().length) throw new Error('商品清单为空, 挂单失败')
    return { data: body(), remark: heldRemark(form) }
  }

  function onHeld() {
    Modal.confirm({
      title: '挂单提示',
      content: '挂单成功，是否要创建新订单',
      okText: '立即创建',
      onOk: async () => {
        await reset()
        guard.markClean()
      },
    })
  }

  async function submit() {
    if (saving.value || loading.value) return
    if (await formRef.value?.validate()) return
    if (!form[partyKey]) return Message.error(partyRequired)
    if (!tableRef.value?.getListData().length) return Message.error('商品清单为空')
    saving.value = true
    try {
      const seen = documentId.value && revision.value !== null ? { revision: revision.value } : {}
      const { data } = await save(documentId.value, body(), seen)
      const savedId = (typeof data === 'string' && data) || data?._id || documentId.value
      finish(`${detailPath}/${savedId}`)
    } catch (error) {
      report(error, '保存失败')
    } finally {
      saving.value = false
    }
  }

  useSaveShortcut(submit)

  return {
    formRef,
    tableRef,
    form,
    documentId,
    pendingId,
    title,
    loading,
    saving,
    reset,
    loadLines,
    loadDocument,
    refreshTotal,
    onTableChange,
    pendingData,
    onHeld,
    save: submit,
    cancel,
  }
}
