// The state actions of a trade document (sales, sales refund, purchase, purchase refund) as its
// detail page and list rows offer them: `<action>Visible(order)` answers whether the signed-in user
// is offered it, and each action calls the back end, tells the user and reloads or closes the caller.
// Every state action sends the state the page showed, so a document changed meanwhile is refused.
import { ref } from 'vue'
import { useRouter } from 'vue-router'
import { Message, Modal } from '@arco-design/web-vue'
import { tradeApi } from '@/api/tradeOrders'
import { hasPermission, isAdmin } from '@/permission'
import { useUserStore } from '@/stores/user'
import { cancelLabel, offeredActions } from '@/utils/orders/actions'
import { orderKind, partyOf } from '@/utils/orders/kinds'

// Approving, applying stock and voiding reload (or close) a moment after the answer.
const SETTLE_DELAY_MS = 500

export function useOrdersHook(type, { onRefresh, onClose } = {}) {
  const kind = orderKind(type)
  const api = tradeApi(type)
  const router = useRouter()
  const userStore = useUserStore()
  const loading = ref(false)

  const auth = { has: hasPermission, isAdmin, get userId() { return userStore.userId } }
  const offered = (order) => offeredActions(type, order, auth)
  const later = (callback) => setTimeout(() => callback?.(), SETTLE_DELAY_MS)
  const seen = (order) => ({ state: Number(order.state ?? 0) })

  // Runs one back-end action under the loading flag; a refusal has been shown by the request layer.
  async function run(action) {
    loading.value = true
    try {
      await action()
      return true
    } catch {
      return false
    } finally {
      loading.value = false
    }
  }

  const openForm = (order, query) => router.push({ path: kind.routes.form, query: { id: order._id, ...query } })

  async function approvedOrders(order) {
    if (!(await run(() => api.approvedOrders(order._id, seen(order))))) return
    Message.success('已审核通过')
    later(onRefresh)
  }

  async function applyStockOrders(order, warehouse) {
    if (!warehouse?._id) {
      Message.error('请选择仓库')
      throw new Error('请选择仓库')
    }
    if (!(await run(() => api.applyStockOrders(order._id, warehouse, seen(order))))) throw new Error('applyStockOrders')
    Message.success('操作完成')
    later(onRefresh)
  }

  async function stepOrders(action, order) {
    if (!(await run(() => api[action](order._id, seen(order))))) return
    Message.success('操作完成')
    onRefresh?.()
  }

  function cancelOrders(order) {
    Modal.confirm({
      title: '提示',
      content: `确认要【${cancelLabel(type, order)}】嘛？`,
      onOk: () => stepOrders('cancelOrders', order),
    })
  }

  async function deleteOrders(order) {
    if (!(await run(() => api.deleteOrders(order._id, seen(order))))) return false
    Message.success('订单已删除')
    later(onClose)
    return true
  }

  function settleOrders(order) {
    const { settle, party } = kind
    router.push({
      path: settle.path,
      query: {
        bizId: partyOf(order, type).id,
        bizType: party.bizType,
        ordersId: order._id,
        ordersType: type,
        settleType: settle.settleType,
        t: Date.now(),
      },
    })
  }

  async function updateOrders(order, entries) {
    if (!(await run(() => api.updateOrders(order._id, entries)))) return false
    Message.success('更新完成')
    onRefresh?.()
    return true
  }

  return {
    loading,
    offered,
    cancelLabel: (order) => cancelLabel(type, order),
    editOrders: (order) => openForm(order, { type: 'edit' }),
    copyOrders: (order) => openForm(order, { type: 'copyAdd', t: Date.now() }),
    refundOrders: (order) =>
      router.push({ path: orderKind('sales-refund').routes.form, query: { type: 'fromSales', id: order._id, t: Date.now() } }),
    deleteOrders,
    approvedOrders,
    applyStockOrders,
    deliverOrders: (order) => stepOrders('deliverOrders', order),
    completedOrders: (order) => stepOrders('completeOrders', order),
    cancelOrders,
    settleOrders,
    updateOrders,
  }
}
