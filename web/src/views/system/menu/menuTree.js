// The menu page's tree: entries matching a title and a state, with the directories leading to them.
export const MENU_TYPES = { 1: { name: '目录', color: 'arcoblue' }, 2: { name: '菜单', color: 'green' }, 3: { name: '按钮', color: 'orangered' } }

export function filterMenus(entries, { title = '', status } = {}) {
  const needle = title.trim()
  const matches = (entry) => (!needle || String(entry.title ?? '').includes(needle)) && (status === undefined || status === '' || entry.status === status)
  return (entries ?? []).flatMap((entry) => {
    const children = filterMenus(entry.children, { title, status })
    if (!matches(entry) && children.length === 0) return []
    return [{ ...entry, children }]
  })
}

export function menuIds(entries) {
  return (entries ?? []).flatMap((entry) => (entry.children?.length ? [entry.id, ...menuIds(entry.children)] : []))
}
