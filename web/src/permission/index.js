// Permission checks against the current company context of the user store.
// "creator" and "admin" hold every code.
import { useUserStore } from '@/stores/user'

const SUPER_ROLES = ['creator', 'admin']

function isEmpty(value) {
  return value === undefined || value === null || value === '' || (Array.isArray(value) && value.length === 0)
}

// A missing code means nothing is required; an explicitly empty list grants nothing.
export function hasPermission(codes) {
  if (Array.isArray(codes)) return codes.some((code) => hasPermission(code))
  if (isEmpty(codes)) return true
  const user = useUserStore()
  return SUPER_ROLES.includes(user.role) || user.permissions.includes(codes)
}

export function hasRole(role) {
  if (isEmpty(role)) return false
  const user = useUserStore()
  return SUPER_ROLES.includes(user.role) || user.role === role || user.roles.includes(role)
}

export const isAdmin = () => hasRole('admin')

export function isSelfOrAdmin(userId) {
  if (isEmpty(userId)) return false
  return isAdmin() || userId === useUserStore().userId
}

// The records a member sees only some of, and the right that shows the rest: the back end lists
// them by the same rule, so a picker or list left empty by it says why instead of looking broken.
const HIDDEN_BY_RIGHTS = {
  store: { codes: ['query-store-all'], note: '暂无可选客户：未授予“查看他人客户”权限，只能选择自己的客户' },
  warehouse: { codes: ['all-wh'], note: '暂无可选仓库：只能选择授权给您的仓库，请联系管理员授权' },
  orders: { codes: ['query-orders-all'], note: '暂无数据：未授予“查看他人单据”权限，只列出您经手的单据' },
}

/** The note an empty picker or list of `kind` ("store", "warehouse", "orders") shows, or '' when the member sees them all. */
export function hiddenByRights(kind) {
  const rule = HIDDEN_BY_RIGHTS[kind]
  return rule && !hasPermission(rule.codes) ? rule.note : ''
}
