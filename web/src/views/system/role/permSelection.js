// Ticking rows of the permission tree: a menu row newly selected adds every code it offers, a
// menu row deselected takes every code it offers away (ticked one by one or not). Group rows
// add and remove nothing of their own.
import { permissionTree } from '@/permission/catalog'

/** The tree table's rows: one per group with its menus as children, each menu with its codes. */
export function permissionRows() {
  return permissionTree().map((group) => ({
    key: group.group_id,
    name: group.name,
    children: group.menus.map((menu) => ({ key: menu.menu_id, name: menu.name, codes: menu.codes })),
  }))
}

/** Menu key → the codes it offers. */
export function menuCodes(rows) {
  const out = new Map()
  rows.forEach((group) => group.children.forEach((menu) => out.set(menu.key, menu.codes.map((entry) => entry.code))))
  return out
}

/**
 * The permissions after the selected row keys went from `before` to `after`. Codes no menu
 * offers stay as they are; each code is held once.
 */
export function applySelection(permissions, before, after, codesByMenu) {
  const added = after.filter((key) => !before.includes(key))
  const removed = before.filter((key) => !after.includes(key))
  const dropped = new Set(removed.flatMap((key) => codesByMenu.get(key) ?? []))
  const kept = permissions.filter((code) => !dropped.has(code))
  const adding = added.flatMap((key) => codesByMenu.get(key) ?? [])
  return [...new Set([...kept, ...adding])]
}
