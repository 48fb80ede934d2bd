// A saved finance record's detail page: reads it by the route's id when the page mounts (a failed
// read offers a retry), approves it, and voids it after asking; a voided record's tab closes.
import { onMounted, ref } from 'vue'
import { Message, Modal } from '@arco-design/web-vue'
import { useRoute } from '@/hooks/useRoute'

export function useRecordDetail({ read, approve, remove, shape = (data) => data }) {
  const { route, closeCurrent } = useRoute()
  const record = ref(null)
  const loading = ref(false)
  const failed = ref(false)
  const acting = ref(false)

  async function load() {
    const id = route.params.id
    if (!id) {
      Message.error('缺少订单ID')
      closeCurrent()
      return
    }
    loading.value = true
    failed.value = false
    try {
      record.value = shape((await read(id)).data)
    } catch {
      failed.value = true
    } finally {
      loading.value = false
    }
  }

  async function approveRecord() {
    acting.value = true
    try {
      await approve(record.value._id)
      Message.success('已审核通过')
      await load()
    } catch {
      // The request layer has shown why; the page stays as it was.
    } finally {
      acting.value = false
    }
  }

  function voidRecord() {
    Modal.warning({
      title: '提示',
      content: '您确定要作废该单据吗?',
      hideCancel: false,
      onOk: async () => {
        acting.value = true
        try {
          await remove(record.value._id)
        } catch {
          return
        } finally {
          acting.value = false
        }
        Message.success('单据已作废')
        closeCurrent()
      },
    })
  }

  onMounted(load)

  return { record, loading, failed, acting, load, approve: approveRecord, voidIt: voidRecord }
}
