// A list of finance records (account transfers, daily income and expense): pages of the list action
// with the page's current query, a record's detail page, and voiding a record from its row after
// asking, which reloads the list from its first page.
import { useRouter } from 'vue-router'
import { Message, Modal } from '@arco-design/web-vue'
import { useTable } from '@/hooks/useTable'

export function useRecordList({ list, remove, detailPath, query = () => ({}), detailQuery = () => ({}), ...tableOptions }) {
  const router = useRouter()
  const table = useTable((page) => list({ ...page, ...query() }), tableOptions)

  const openDetail = (record) => router.push({ path: `${detailPath}/${record._id}`, query: { t: Date.now(), ...detailQuery() } })

  function voidRecord(record) {
    Modal.warning({
      title: '提示',
      content: '确定作废该单据吗?',
      hideCancel: false,
      onOk: async () => {
        try {
          await remove(record._id)
        } catch {
          return
        }
        Message.success('单据已作废')
        table.search()
      },
    })
  }

  return { ...table, openDetail, voidRecord }
}
