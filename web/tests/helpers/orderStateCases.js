// Which state actions a trade document offers: (kind, state, who) → the actions offered, and the undo
// question's label where undo is offered. Shared by the rule's own test and the detail page's test.
// `maker`: the user made the document; `admin`: a creator or administrator; `codes`: permission codes;
// `stocked`: the document has a stock document.
export const ORDER_STATE_CASES = [
  // A maker without approval rights edits a new order, not an approved one; an approver up to state 1.
  { type: 'sales', state: 0, maker: true, codes: ['sales-orders-create'], offered: ['edit', 'copy', 'delete', 'update'] },
  { type: 'sales', state: 1, maker: true, codes: ['sales-orders-create'], offered: ['copy', 'update'] },
  { type: 'sales', state: 0, codes: ['sales-orders-approve'], offered: ['approve', 'edit', 'update'] },
  { type: 'sales', state: 1, codes: ['sales-orders-approve'], offered: ['edit', 'update'] },
  { type: 'sales', state: 1, codes: ['stock-out'], offered: ['applyStock'] },
  { type: 'sales', state: 1, codes: ['sales-orders-outstock'], offered: ['applyStock'] },
  { type: 'sales', state: 1, settleState: 1, codes: ['receipt-orders-create'], offered: ['settle'] },
  { type: 'sales', state: 2, settleState: 9, codes: ['receipt-orders-create'], offered: [] },
  { type: 'sales', state: 2, codes: ['sales-orders-deliver'], offered: ['deliver'] },
  // Undoing a stock-out brings the goods back in: the cancel right and the stock-in right, whatever
  // right took them out; a delivered sale undoes its delivery with the cancel right alone.
  { type: 'sales', state: 2, codes: ['sales-orders-cancel'], offered: [] },
  { type: 'sales', state: 2, codes: ['sales-orders-cancel', 'stock-into'], offered: ['cancel'], cancelLabel: '撤销出库' },
  { type: 'sales', state: 2, codes: ['sales-orders-cancel', 'stock-out', 'sales-orders-outstock'], offered: [] },
  { type: 'sales', state: 3, codes: ['sales-orders-cancel'], offered: ['cancel'], cancelLabel: '撤销发货' },
  { type: 'sales', state: 3, codes: ['sales-orders-complete'], offered: ['complete'] },
  { type: 'sales', state: 9, settleState: 9, codes: ['sales-orders-cancel', 'sales-orders-create'], offered: ['copy'] },
  { type: 'sales', state: 9, settleState: 9, admin: true, offered: ['cancel', 'copy', 'print', 'refund', 'delete'], cancelLabel: '撤销完成' },
  // Voiding waits until the stock and settlement documents are undone.
  { type: 'sales', state: 9, settleState: 9, admin: true, stocked: true, offered: ['cancel', 'copy', 'print', 'refund'], cancelLabel: '撤销完成' },
  // Goods are taken back from a sale once they have left.
  { type: 'sales', state: 1, codes: ['sales-refund-create'], offered: [] },
  { type: 'sales', state: 2, codes: ['sales-refund-create'], offered: ['refund'] },
  // A refund prints without the print right; its stock-in is undone at 已入库 only, with the stock-in
  // right, and once paid (待完成) not at all.
  { type: 'sales-refund', state: 0, maker: true, codes: ['sales-refund-create'], offered: ['edit', 'copy', 'print', 'delete'] },
  { type: 'sales-refund', state: 1, codes: ['stock-into'], offered: ['applyStock', 'print'] },
  { type: 'sales-refund', state: 1, codes: ['payment-orders-create'], offered: ['settle', 'print'] },
  { type: 'sales-refund', state: 2, codes: ['sales-refund-cancel'], offered: ['print'] },
  { type: 'sales-refund', state: 2, codes: ['sales-refund-cancel', 'sales-refund-intostock'], offered: ['print'] },
  { type: 'sales-refund', state: 2, codes: ['sales-refund-cancel', 'stock-into'], offered: ['cancel', 'print'], cancelLabel: '撤销入库' },
  { type: 'sales-refund', state: 3, settleState: 9, codes: ['sales-refund-cancel', 'stock-into'], offered: ['print'] },
  { type: 'sales-refund', state: 3, settleState: 9, admin: true, offered: ['complete', 'copy', 'print', 'delete'] },
  { type: 'sales-refund', state: 9, settleState: 9, admin: true, offered: ['cancel', 'copy', 'print', 'delete'], cancelLabel: '撤销完成' },
  { type: 'sales-refund', state: 2, codes: ['sales-refund-complete'], offered: ['print'] },
  { type: 'sales-refund', state: 3, codes: ['sales-refund-complete'], offered: ['complete', 'print'] },
  { type: 'purchase', state: 0, maker: true, codes: ['purchase-orders-create'], offered: ['edit', 'copy', 'delete'] },
  { type: 'purchase', state: 1, codes: ['stock-into'], offered: ['applyStock'] },
  { type: 'purchase', state: 1, codes: ['stock-out'], offered: [] },
  { type: 'purchase', state: 1, codes: ['payment-orders-create'], offered: ['settle'] },
  { type: 'purchase', state: 2, codes: ['purchase-orders-cancel', 'stock-into'], offered: ['cancel'], cancelLabel: '撤销入库' },
  // A paid purchase (待完成) steps back to 已入库 as a delivered sale does, with the cancel right alone.
  { type: 'purchase', state: 3, settleState: 9, codes: ['purchase-orders-cancel'], offered: ['cancel'], cancelLabel: '撤销发货' },
  { type: 'purchase-refund', state: 1, codes: ['stock-out'], offered: ['applyStock'] },
  { type: 'purchase-refund', state: 1, codes: ['receipt-orders-create'], offered: ['settle'] },
  // Undoing a purchase refund's stock-out is for whoever may take stock out, not in.
  { type: 'purchase-refund', state: 2, codes: ['purchase-refund-cancel', 'stock-into'], offered: [] },
  { type: 'purchase-refund', state: 2, codes: ['purchase-refund-cancel', 'stock-out'], offered: ['cancel'], cancelLabel: '撤销出库' },
  // A paid purchase refund (待完成) offers no undo, whatever rights the user holds.
  { type: 'purchase-refund', state: 3, settleState: 9, codes: ['purchase-refund-cancel', 'stock-out', 'stock-into', 'purchase-refund-outstock'], offered: [] },
  { type: 'purchase-refund', state: 3, settleState: 9, admin: true, offered: ['complete', 'copy', 'print', 'delete'] },
  { type: 'purchase-refund', state: 9, settleState: 9, admin: true, offered: ['cancel', 'copy', 'print', 'delete'], cancelLabel: '撤销完成' },
  { type: 'purchase', state: 1, codes: ['purchase-orders-print'], offered: ['print'] },
]

/** The document and the user of a case: the user "u1", the document made by "u1" or by "u2". */
export function caseFixture({ type, state, settleState = 0, maker = false, admin = false, stocked = false, codes = [] }) {
  return {
    order: {
      _id: 'o1',
      orders_no: 'NO1',
      orders_type: type,
      state,
      settle_state: settleState,
      create_uid: maker ? 'u1' : 'u2',
      stock_orders_ids: stocked ? ['k1'] : [],
    },
    user: { userId: 'u1', role: admin ? 'admin' : 'user', permissions: codes },
  }
}
