// The menu page's tree and its dialog's form: entries matching a title and a state with the
// directories leading to them, the parents an entry may hang under, and the form's fields and rules
// by entry type.
import { isExternal } from '@/utils'

export const MENU_TYPES = { 1: { name: '目录', color: 'arcoblue' }, 2: { name: '菜单', color: 'green' }, 3: { name: '按钮', color: 'orangered' } }
export const DIRECTORY = 1
export const PAGE = 2
export const BUTTON = 3

// A leaf keeps no `children`, so the table offers it no "+" to open.
const withChildren = (entry, children) => {
  const { children: _dropped, ...rest } = entry
  return children.length ? { ...rest, children } : rest
}

export function filterMenus(entries, { title = '', status } = {}) {
  const needle = title.trim()
  const matches = (entry) => (!needle || String(entry.title ?? '').includes(needle)) && (status === undefined || status === '' || entry.status === status)
  return (entries ?? []).flatMap((entry) => {
    const children = filterMenus(entry.children, { title, status })
    if (!matches(entry) && children.length === 0) return []
    return [withChildren(entry, children)]
  })
}

export function menuIds(entries) {
  return (entries ?? []).flatMap((entry) => (entry.children?.length ? [entry.id, ...menuIds(entry.children)] : []))
}

/** The entries another may hang under: directories and menu pages, as a tree. */
export function parentChoices(entries) {
  return (entries ?? [])
    .filter((entry) => entry.type !== BUTTON)
    .map((entry) => withChildren({ id: entry.id, title: entry.title }, parentChoices(entry.children)))
}

export const blankMenu = () => ({
  id: '',
  type: DIRECTORY,
  parentId: '',
  title: '',
  path: '',
  redirect: '',
  component: '',
  icon: '',
  svgIcon: '',
  sort: 0,
  status: 1,
  hidden: true,
  keepAlive: false,
  breadcrumb: true,
  alwaysShow: false,
  showInTabs: true,
  permission: '',
  external: false,
})

/** The dialog's form on a stored entry: an external path turns 是否外链 on. */
export function toMenuForm(entry = {}) {
  const form = blankMenu()
  for (const key of Object.keys(form)) if (entry[key] !== undefined && entry[key] !== null) form[key] = entry[key]
  form.external = isExternal(entry.path)
  return form
}

const required = (message) => [{ required: true, message }]

/** What each type of entry must have. */
export function menuRules(type) {
  if (type === BUTTON) return { parentId: required('请选择上级菜单'), title: required('请输入菜单标题'), permission: required('请输入权限标识') }
  return { title: required('请输入菜单标题'), path: required('请输入路由路径') }
}
