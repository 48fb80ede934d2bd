// The props of a table of the documents made for one business document: that document
// (`refOrdersId`), the ids of the documents made for it, and what every list call adds.
export const linkedProps = {
  refOrdersId: { type: String, default: '' },
  ordersIds: { type: Array, default: () => [] },
  reqParams: { type: Object, default: () => ({}) },
}
