// State actions of a transfer or stock-taking (approve, execute, complete, edit, void) with
// who may see each; every action shows its result and refreshes, whatever the outcome clears `loading`.
import { ref } from 'vue'
import { useRouter } from 'vue-router'
import { Message } from '@arco-design/web-vue'
import { hasPermission, isAdmin, isSelfOrAdmin } from '@/permission'

const CODES = {
  transfer: {
    create: ['transfer-orders-create', 'stock-transfer-create'],
    approve: ['transfer-orders-approve', 'stock-transfer-approve', 'approve-orders-all'],
    delete: ['approve-orders-all', 'transfer-orders-delete', 'stock-transfer-delete'],
  },
  invetak: {
    create: ['invetak-orders-create', 'stock-invetak-create'],
    approve: ['invetak-orders-approve', 'stock-invetak-approve', 'approve-orders-all'],
    delete: ['approve-orders-all', 'invetak-orders-delete', 'stock-invetak-delete'],
  },
}

export const sheetCodes = (kind) => CODES[kind]

export function useSheetActions(kind, api, { onRefresh, onClose } = {}) {
  const router = useRouter()
  const loading = ref(false)
  const codes = CODES[kind]

  async function run(call, success, after = onRefresh) {
    loading.value = true
    try {
      await call()
      Message.success(success)
      after?.()
    } catch {
      // the request layer has shown why
    } finally {
      loading.value = false
    }
  }

  const inState = (record, state) => Number(record?.state) === state
  const approving = () => hasPermission(codes.approve)

  return {
    loading,
    editOrdersVisible: (record) => inState(record, 0) && hasPermission(codes.create),
    editOrders: (record) => router.push({ path: `/stock/${kind}/create`, query: { id: record._id, type: 'edit' } }),
    approvedOrdersVisible: (record) => inState(record, 0) && approving(),
    approvedOrders: (record) => run(() => api.approvedOrders(record._id), '已审核通过'),
    processOrdersVisible: (record) => inState(record, 1) && approving(),
    processOrders: (record) => run(() => api.processOrders(record._id), '已执行同步完成'),
    completeOrdersVisible: (record) => inState(record, 2) && approving(),
    completeOrders: (record) => run(() => api.completeOrders(record._id), '已标记完成'),
    deleteOrdersVisible: (record) =>
      isAdmin() ||
      (inState(record, 0) && isSelfOrAdmin(record.create_uid)) ||
      ((inState(record, 0) || inState(record, 1)) && hasPermission(codes.delete)),
    deleteOrders: (record) => run(() => api.deleteOrders(record._id), '单据已作废', onClose),
  }
}
