// Which state actions a trade document offers the signed-in user: one pure rule per action over
// the document's kind, state, settlement and maker and the user's rights. The back end enforces
// the same rules; the pages only hide what it would refuse.
import { orderKind } from './kinds'

export const STATE_ACTIONS = ['applyStock', 'approve', 'deliver', 'complete', 'cancel', 'settle', 'edit', 'copy', 'print', 'refund', 'delete', 'update']

const stateOf = (order) => Number(order?.state ?? 0) || 0

/**
 * `auth`: { has(codes) — any of the codes (creators and administrators hold all), isAdmin(), userId }.
 * The maker test passes for the document's maker and for creators and administrators.
 */
export function offeredActions(type, order, auth) {
  const kind = orderKind(type)
  const state = stateOf(order)
  const code = (action) => `${kind.prefix}${action}`
  const admin = auth.isAdmin()
  const maker = admin || (!!order?.create_uid && order.create_uid === auth.userId)
  const approver = auth.has([code('approve'), 'approve-orders-all'])
  const sales = type === 'sales'
  const stockStep = kind.stock.undoStates.includes(state)
  const stepBack = kind.stepBack.includes(state)
  // A document with stock or settlement documents is voided only after they are undone.
  const linked = ['stock_orders_ids', 'settle_orders_ids'].some((list) => order?.[list]?.length)
  return {
    applyStock: state === 1 && auth.has(kind.stock.codes),
    approve: state === 0 && approver,
    deliver: sales && state === 2 && auth.has(['sales-orders-deliver']),
    complete: (state === 3 || state === 4) && auth.has([code('complete')]),
    cancel:
      state > 1 &&
      auth.has([code('cancel')]) &&
      ((stockStep && auth.has(kind.stock.undoCodes)) || stepBack || (state === 9 && admin)),
    settle: state > 0 && Number(order?.settle_state ?? 0) < 9 && auth.has([kind.settle.code]),
    edit: state < 9 && ((maker && state < 1) || (approver && state <= 1)),
    copy: auth.has([code('create')]),
    print: !!kind.printAlways || auth.has([code('print')]),
    // A refund is made from a sale once its goods have left.
    refund: sales && state >= 2 && auth.has(['sales-refund-create']),
    delete: !linked && (admin || (maker && state === 0) || (state <= 1 && auth.has(['approve-orders-all', 'delete-orders-all', code('delete')]))),
    // Delivery details and remarks of a sale, edited in place.
    update: sales && state < 9 && (maker || approver),
  }
}

/** The undo question's label: what undoing does in this state. */
export function cancelLabel(type, order) {
  const kind = orderKind(type)
  const state = stateOf(order)
  if (state === 9) return '撤销完成'
  if (kind.stepBack.includes(state)) return '撤销发货'
  if (state === 2) return kind.stock.undo
  return '执行撤销'
}
