// The column chooser's entries: each column's key, whether it is shown, whether it may be hidden.
export const columnKey = (column) => column.dataIndex ?? (typeof column.title === 'string' ? column.title : '')

export function chooserEntries(columns, disabledKeys = []) {
  return (columns ?? []).map((column) => {
    const key = columnKey(column)
    return { key, title: column.title, show: !column.hide, disabled: disabledKeys.includes(key), column }
  })
}

export const shownColumns = (entries) => entries.filter((entry) => entry.show).map((entry) => entry.column)
