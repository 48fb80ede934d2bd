// One paged list: loads pages from a list action, keeps paging and selection, and deletes
// with an optional confirmation, then fixes up the page so the pager never rests on an empty page.
import { computed, reactive, ref, watch } from 'vue'
import { Message, Modal } from '@arco-design/web-vue'
import { useBreakpoint } from './useBreakpoint'

function rowsOf(answerData) {
  if (Array.isArray(answerData)) return answerData
  return Array.isArray(answerData?.data) ? answerData.data : []
}

const lastPageOf = (total, pageSize) => Math.max(Math.ceil(total / pageSize), 1)

export function useTable(listAction, options = {}) {
  const { formatResult, onSuccess, immediate = true, rowKey = '_id' } = options
  const { breakpoint } = useBreakpoint()

  const loading = ref(false)
  const tableData = ref([])
  const selectedKeys = ref([])

  const pagination = reactive({
    pageNo: 1,
    pageSize: 10,
    total: 0,
    showPageSize: true,
    showTotal: true,
    simple: false,
    // The table's pager reads `current`.
    get current() {
      return this.pageNo
    },
    onChange(page) {
      pagination.pageNo = page
      getTableData()
    },
    onPageSizeChange(size) {
      pagination.pageNo = 1
      pagination.pageSize = size
      getTableData()
    },
  })

  watch(
    breakpoint,
    (name) => {
      pagination.simple = name === 'xs'
      pagination.showTotal = name !== 'xs'
    },
    { immediate: true },
  )

  function takeTotal(answerData, rows) {
    if (Array.isArray(answerData)) pagination.total = rows.length
    else if (Number.isFinite(Number(answerData?.total)) && answerData?.total !== null && answerData?.total !== '') {
      pagination.total = Number(answerData.total)
    }
  }

  async function load() {
    const answer = await listAction({ pageNo: pagination.pageNo, pageSize: pagination.pageSize })
    const rows = rowsOf(answer?.data)
    tableData.value = formatResult ? formatResult(rows) : rows
    takeTotal(answer?.data, rows)
    return rows
  }

  async function getTableData() {
    loading.value = true
    try {
      const rows = await load()
      // Rows went away under us (deleted elsewhere): step back to the last page that has rows.
      const lastPage = lastPageOf(pagination.total, pagination.pageSize)
      if (rows.length === 0 && pagination.pageNo > lastPage) {
        pagination.pageNo = lastPage
        await load()
      }
      onSuccess?.()
    } finally {
      loading.value = false
    }
  }

  const refresh = () => getTableData()

  function search() {
    selectedKeys.value = []
    pagination.pageNo = 1
    return getTableData()
  }

  function select(keys) {
    selectedKeys.value = Array.isArray(keys) ? keys : []
  }

  function selectAll(checked) {
    selectedKeys.value = checked ? tableData.value.filter((row) => !row.disabled).map((row) => row[rowKey]) : []
  }

  function clear() {
    selectedKeys.value = []
    tableData.value = []
    pagination.pageNo = 0
  }

  const isDone = (answer) => !answer?.code || Boolean(answer?.success)

  async function runDelete(deleteAction, { ids, successTip }) {
    try {
      const answer = await deleteAction()
      if (!isDone(answer)) return false
      Message.success(successTip || '删除成功！')
      // Only the rows this call deleted leave the total and the selection.
      const removed = Array.isArray(ids) ? ids.length : 1
      if (Array.isArray(ids)) selectedKeys.value = selectedKeys.value.filter((key) => !ids.includes(key))
      const lastPage = lastPageOf(Math.max(pagination.total - removed, 0), pagination.pageSize)
      if (pagination.pageNo > lastPage) pagination.pageNo = lastPage
      // The rows are gone either way; a failed reload has shown its own message.
      await getTableData().catch(() => {})
      return true
    } catch {
      return false
    }
  }

  /**
   * Deletes through `deleteAction` (called without arguments). `ids` names the rows it deletes
   * (one row when left out); with `showModal` a warning dialog asks first.
   */
  function handleDelete(deleteAction, { ids, successTip, showModal = true, title, content } = {}) {
    if (!showModal) return runDelete(deleteAction, { ids, successTip })
    return new Promise((resolve) => {
      Modal.warning({
        title: title || '操作提示',
        content: content || '是否确认删除？',
        hideCancel: false,
        maskClosable: false,
        onBeforeOk: async () => {
          resolve(await runDelete(deleteAction, { ids, successTip }))
          return true
        },
        onCancel: () => resolve(false),
      })
    })
  }

  const fixed = computed(() => (['xs', 'sm'].includes(breakpoint.value) ? undefined : 'right'))

  if (immediate) getTableData().catch(() => {})

  return {
    loading,
    tableData,
    pagination,
    selectedKeys,
    getTableData,
    refresh,
    search,
    select,
    selectAll,
    handleDelete,
    fixed,
    clear,
  }
}
