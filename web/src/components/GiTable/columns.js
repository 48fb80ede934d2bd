// The column chooser's entries: each column's key and whether it is shown.
export const columnKey = (column) => column.dataIndex ?? (typeof column.title === 'string' ? column.title : '')

export function chooserEntries(columns) {
  return (columns ?? []).map((column) => ({ key: columnKey(column), title: column.title, show: !column.hide, column }))
}

export const shownColumns = (entries) => entries.filter((entry) => entry.show).map((entry) => entry.column)
