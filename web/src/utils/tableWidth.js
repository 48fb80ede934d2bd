// How wide a table's columns must be for every title to read whole, and how wide the table then is.
// A title is measured by its characters at the header's 14 px: a Chinese or full-width character
// takes one em, anything else (Latin, digits, brackets) at most 0.6 em. A sort or filter button adds
// its icon. A column without a width (a remark) takes what is left over, at least its `minWidth`.
const CELL_PADDING = 33 // 16 px either side and the border
const HEADER_EM = 14
const ICON_WIDTH = 24
const TICK_WIDTH = 40
const FLEXIBLE = 160

const WIDE = /[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef\u3000-\u303f]/

const textWidth = (text) => [...text].reduce((sum, char) => sum + (WIDE.test(char) ? 1 : 0.6) * HEADER_EM, 0)

/** The least width that shows a column's title whole on one line. */
export function titleWidth(column) {
  const title = typeof column.title === 'string' ? column.title.trim() : ''
  const icons = (column.sortable?.sortDirections?.length ? 1 : 0) + (column.filterable ? 1 : 0)
  return Math.ceil(textWidth(title) + CELL_PADDING + icons * ICON_WIDTH)
}

/** The column widened where its title would not fit. */
export function fitColumn(column) {
  if (column.children?.length) return { ...column, children: column.children.map(fitColumn) }
  const least = titleWidth(column)
  if (column.width) return column.width >= least ? column : { ...column, width: least }
  return { ...column, minWidth: Math.max(column.minWidth ?? FLEXIBLE, least) }
}

export const fittedColumns = (columns) => columns.map(fitColumn)

const leastWidth = (column) =>
  column.children?.length ? column.children.reduce((sum, child) => sum + leastWidth(child), 0) : (column.width ?? column.minWidth ?? FLEXIBLE)

/** The least width of a table that scrolls sideways: every column (fitted) whole, and the tick column. */
export const tableMinWidth = (columns, { ticked = true } = {}) =>
  fittedColumns(columns).reduce((sum, column) => sum + leastWidth(column), ticked ? TICK_WIDTH : 0)
