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

/**
 * `onRefresh` reads the document again, `onClose` leaves it; `onState` (state) shows at once the state
 * a step's answer says the document landed in, so the page settles as soon as the answer is there
 * and the reading that follows only brings the rest (records, figures).
 */
export function useOrdersHook(type, { onRefresh, onClose, onState } = {}) {
  const kind = orderKind(type)
  const api = tradeApi(type)
  const router = useRouter()
  const userStore = useUserStore()
  const loading = ref(false)

  const auth = { has: hasPermission, isAdmin, get userId() { return userStore.userId } }
  const offered = (order) => offeredActions(type, order, auth)
  const later = (callback) => setTimeout(() => callback?.(), SETTLE_DELAY_MS)
  const seen = (order) => ({ state: Number(order.state ?? 0) })

  // Runs one back-end action under the loading flag: its answer's data (an empty object when it has
  // none), or null when refused, which the request layer has shown.
  async function run(action) {
    loading.value = true
    try {
      return (await action())?.data ?? {}
    } catch {
      return null
    } finally {
      loading.value = false
    }
  }

  // A step that was done: the state it landed in shows at once, then the document is read again.
  function settle(answer, reload) {
    if (answer.state !== undefined && answer.state !== null) onState?.(Number(answer.state))
    reload()
  }

  const openForm = (order, query) => router.push({ path: kind.routes.form, query: { id: order._id, ...query } })

  async function approvedOrders(order) {
    const answer = await run(() => api.approvedOrders(order._id, seen(order)))
    if (!answer) return
    Message.success('已审核通过')
    settle(answer, () => later(onRefresh))
  }

  async function applyStockOrders(order, warehouse) {
    if (!warehouse?._id) {
      Message.error('请选择仓库')
      throw new Error('请选择仓库')
    }
    const answer = await run(() => api.applyStockOrders(order._id, warehouse, seen(order)))
    if (!answer) throw new Error('applyStockOrders')
    Message.success('操作完成')
    settle(answer, () => later(onRefresh))
  }

  async function stepOrders(action, order) {
    const answer = await run(() => api[action](order._id, seen(order)))
    if (!answer) return
    Message.success('操作完成')
    settle(answer, () => onRefresh?.())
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
