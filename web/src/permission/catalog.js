// The permission catalogue shared with the back end (catalog/permissions.json): for the role
// dialog, groups of menus, each menu with the codes it offers; for the member dialog, the
// rights set on a member itself.
import catalogue from '@catalog/permissions.json'

export const PERM_GROUPS = catalogue.groups
export const PERM_MENUS = catalogue.menus
export const PERM_CODES = catalogue.codes
// Rights set on a member itself: operations on others' records, price columns, warehouses.
export const MEMBER_OPERATION_PERMISSIONS = catalogue.member_rights
export const MEMBER_PRICE_PERMISSIONS = catalogue.price_rights
export const MEMBER_WAREHOUSE_PERMISSIONS = catalogue.warehouse_rights

// One row per group, its menus in catalogue order, each with its codes in
// catalogue order (each once; codes missing from the catalogue left out).
export function permissionTree() {
  return PERM_GROUPS.map((group) => ({
    ...group,
    menus: PERM_MENUS.filter((menu) => group.children.includes(menu.menu_id)).map((menu) => ({
      ...menu,
      codes: PERM_CODES.filter((entry) => menu.permissions.includes(entry.code)),
    })),
  }))
}
