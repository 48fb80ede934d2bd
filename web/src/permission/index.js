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
