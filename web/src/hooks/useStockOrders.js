// Approve and void actions of stock documents, with who may use them, and the party link.
import { ref } from 'vue'
import { useRouter } from 'vue-router'
import { Message } from '@arco-design/web-vue'
import { approvedOrders as approveAction, deleteOrders as deleteAction } from '@/api/stockOrders'
import { hasPermission, isAdmin, isSelfOrAdmin } from '@/permission'
import { bizHomePath, bizNameOf } from '@/utils/stockOrders'

export function useStockOrders({ onRefresh, onClose } = {}) {
  const router = useRouter()
  const loading = ref(false)

  const approvedOrdersVisible = (record) =>
    Number(record?.state) === 0 && hasPermission(['stock-orders-approve', 'approve-orders-all'])

  function deleteOrdersVisible(record) {
    const state = Number(record?.state)
    if (isAdmin()) return true
    if (state === 0 && isSelfOrAdmin(record?.create_uid)) return true
    return (state === 0 || state === 1) && hasPermission(['approve-orders-all', 'stock-orders-delete'])
  }

  async function run(action, record, text, after) {
    loading.value = true
    try {
      await action(record._id)
      Message.success(text)
      after?.()
    } finally {
      loading.value = false
    }
  }

  const approvedOrders = (record) => run(approveAction, record, '已审核通过', onRefresh)
  const deleteOrders = (record) => run(deleteAction, record, '单据已作废', onClose)

  function toBizHome(record) {
    const path = bizHomePath(record)
    if (path) router.push({ path, query: { t: Date.now() } })
  }

  return {
    loading,
    approvedOrdersVisible,
    approvedOrders,
    deleteOrdersVisible,
    deleteOrders,
    getBizName: bizNameOf,
    toBizHome,
  }
}
