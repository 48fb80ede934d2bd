// Which actions a delivery order offers the signed-in user, by its state, its maker and the user's
// rights. The back end enforces the same table; the pages only hide what it would refuse.

const stateOf = (order) => Number(order?.state ?? 0) || 0

/** `auth`: { has(codes) — any of the codes, isAdmin(), userId }. */
export function deliverActions(order, auth) {
  const state = stateOf(order)
  const admin = auth.isAdmin()
  const creator = admin || (!!order?.create_uid && order.create_uid === auth.userId)
  const approver = auth.has(['deliver-orders-approve', 'approve-orders-all'])
  return {
    edit: state < 2 && ((creator && state === 0) || approver),
    // Only made and approved orders go; a shipped one keeps its waybills on record. The right to
    // void others' documents voids delivery orders too, as it does every other document.
    delete: state <= 1 && (admin || (creator && state === 0) || auth.has(['approve-orders-all', 'delete-orders-all', 'deliver-orders-delete'])),
    approve: state === 0 && approver,
    deploy: state === 1 && auth.has(['deliver-orders-deploy']),
    print: state >= 1 && auth.has(['deliver-orders-print']),
    // A shipped order is completed too: waybills move it to 已发货, and only this action ends it.
    complete: (state === 1 || state === 2) && auth.has(['deliver-orders-complete']),
  }
}

/** The receiver as "name(contact)", or whichever of the two exists. */
export function receiverText(order) {
  const man = order?.rec_man ?? {}
  if (man.name && man.contact) return `${man.name}(${man.contact})`
  return man.name || man.contact || ''
}

/** "weight / volume", each empty when missing. */
export function sizeText(order) {
  const part = (value) => (value === undefined || value === null || value === '' ? '' : value)
  return `${part(order?.weight)} / ${part(order?.volume)}`
}

/**
 * Guards of waybill printing for the ticked orders: the warning to show, or '' when they may be
 * printed.
 */
export function printGuard(orders) {
  if (!orders.length) return '请勾选要打印的发货单据！'
  if (orders.length > 10) return '批量打印，允许最多10条'
  if (orders.some((order) => stateOf(order) === 0)) return '含有未审核的单据，请重新选择'
  return ''
}
