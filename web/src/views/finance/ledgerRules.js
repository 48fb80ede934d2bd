// Which state actions a transfer or an income/expense record offers; the server checks the same.
import { hasPermission, isAdmin, isSelfOrAdmin } from '@/permission'

/** Approve while pending, with the kind's approve right or the general one. */
export const approveOffered = (record, prefix) =>
  record?.state === 0 && hasPermission([`${prefix}approve`, 'approve-orders-all'])

/**
 * Void: an administrator at any state; the maker while pending; the kind's delete right or the
 * general ones while pending or approved. System records (legs, corrections) are never voided here.
 */
export function voidOffered(record, prefix) {
  if (!record || record.preset) return false
  if (isAdmin()) return true
  if (record.state === 0 && isSelfOrAdmin(record.create_uid)) return true
  return [0, 1].includes(record.state) && hasPermission([`${prefix}delete`, 'approve-orders-all', 'delete-orders-all'])
}
