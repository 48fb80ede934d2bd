// State actions of receipts, payments and charge-offs as the lists and details offer them: which ones
// the signed-in user gets for a document, and approve / charge off (each then reloads the caller).
import { Message } from '@arco-design/web-vue'
import { hasPermission, isAdmin, isSelfOrAdmin } from '@/permission'
import * as receipt from '@/api/receipt'
import * as payment from '@/api/payment'
import * as chargeoff from '@/api/chargeoff'
import { recordActions } from '@/utils/settle/records'

const APIS = { receipt, payment, chargeoff }
const auth = { has: hasPermission, isAdmin, isSelf: isSelfOrAdmin }

export function useSettleActions(kind, reload) {
  const api = APIS[kind]
  const actionsOf = (record) => recordActions(record, kind, auth)

  async function approve(id) {
    await api.approvedOrders(id)
    Message.success('已审核通过')
    await reload()
  }

  async function chargeOff(id) {
    await api.chargeOffOrders(id)
    Message.success('核销完成')
    await reload()
  }

  // Refusals arrive through the request layer, which has shown them; the page stays as it was.
  const quietly = (action) => (id) => action(id).catch(() => {})

  return { api, actionsOf, approve: quietly(approve), chargeOff: quietly(chargeOff), canPrint: hasPermission(`${kind}-orders-print`) }
}
