// The permission catalogue shared with the back end (catalog/permissions.json),
// for the role dialog: groups of menus, each menu with the codes it offers.
import catalogue from '@catalog/permissions.json'

export const PERM_GROUPS = catalogue.groups
export const PERM_MENUS = catalogue.menus
export const PERM_CODES = catalogue.codes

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
