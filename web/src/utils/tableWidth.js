// The least width of a table that scrolls sideways: every column whole. A column without a width
// (a remark) keeps `flexible`; under the columns' sum the table would leave it nothing.
const TICK_WIDTH = 40

export const tableMinWidth = (columns, { ticked = true, flexible = 160 } = {}) =>
  columns.reduce((sum, column) => sum + (column.width ?? flexible), ticked ? TICK_WIDTH : 0)
