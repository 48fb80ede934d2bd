// Batch delivery of sales: one card per order with its address snapshot, what each lacks before
// it ships, and the delivery orders asked for.

const copy = (value) => JSON.parse(JSON.stringify(value ?? {}))

export function deliverCard(order) {
  const store = order.store?.name ? order.store : (order.receiver ?? order.store ?? {})
  return { ordersId: order._id, ordersNo: order.orders_no, name: store.name ?? '', deliverDate: order.deliver_date || Date.now(), bizInfo: copy(store), problems: [] }
}

/** What a card lacks, in the order the user is told. */
export function cardProblems(card) {
  const info = card.bizInfo ?? {}
  return [
    !info.contact && '联系人必填',
    !info.telephone && '联系电话必填',
    !info.regions?.length && '省市地区必填',
    !info.address && '详细地址必填',
  ].filter(Boolean)
}

export function deliverDatas(cards) {
  return cards.map((card) => ({ ordersId: card.ordersId, ordersNo: card.ordersNo, deliverDate: card.deliverDate, bizInfo: copy(card.bizInfo), remark: '' }))
}
