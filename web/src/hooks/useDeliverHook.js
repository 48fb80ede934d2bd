// The state actions of a delivery order as its detail page and list rows offer them: `offered(order)`
// answers which the signed-in user may take, and each action calls the back end, tells the user and
// reloads or closes the caller.
import { ref } from 'vue'
import { Message } from '@arco-design/web-vue'
import { approvedOrders, completeOrders, deleteOrders, deployOrders } from '@/api/deliver'
import { hasPermission, isAdmin } from '@/permission'
import { useUserStore } from '@/stores/user'
import { deliverActions } from '@/views/deliver/deliverRules'

// Approving and deleting reload (or close) a moment after the answer.
const SETTLE_DELAY_MS = 500

export function useDeliverHook({ onRefresh, onClose } = {}) {
  const userStore = useUserStore()
  const loading = ref(false)
  const auth = { has: hasPermission, isAdmin, get userId() { return userStore.userId } }
  const offered = (order) => deliverActions(order, auth)
  const later = (callback) => setTimeout(() => callback?.(), SETTLE_DELAY_MS)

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

  async function remove(order) {
    if (!(await run(() => deleteOrders(order._id)))) return
    Message.success('订单已删除')
    later(onClose)
  }
  async function approve(order) {
    if (!(await run(() => approvedOrders(order._id)))) return
    Message.success('已审核通过')
    later(onRefresh)
  }
  async function deploy(order) {
    if (!(await run(() => deployOrders(order._id, {})))) return
    Message.success('操作完成')
    onRefresh?.()
  }
  async function complete(order) {
    if (!(await run(() => completeOrders(order._id)))) return
    Message.success('操作完成')
    onRefresh?.()
  }

  return { loading, offered, remove, approve, deploy, complete }
}
