// Rules shared by the menus: which routes show, and which top-level route is current.
import { isExternal } from '@/utils/common'
import { openExternal } from '@/utils/desktop'

/** A route shows in the menus only when its `hidden` flag is explicitly false. */
export const isMenuVisible = (route) => route?.meta?.hidden === false

export const visibleRoutes = (routes) => (routes ?? []).filter(isMenuVisible)

/** The top-level route whose subtree holds `path` (or the route itself). */
export function findTopRoute(routes, path) {
  const holds = (route) => route.path === path || visibleRoutes(route.children).some(holds)
  return visibleRoutes(routes).find(holds) ?? null
}

/** Title and icons of a top-level entry, borrowed from its first child when it has none. */
export function entryLook(route) {
  const first = route.children?.[0]?.meta ?? {}
  const meta = route.meta ?? {}
  return {
    title: meta.title || first.title,
    svgIcon: meta.svgIcon || (meta.icon ? undefined : first.svgIcon),
    icon: meta.icon || first.icon,
  }
}

/** Where a top-level entry leads: its redirect, else its first visible child, else itself. */
export function entryPath(route) {
  return route.redirect || visibleRoutes(route.children)[0]?.path || route.path
}

/** Where a top-level entry of the mix layout leads: its own path, or nowhere for "noRedirect". */
export function topEntryTarget(route) {
  return route && route.redirect !== 'noRedirect' ? route.path : null
}

/** External paths open in a new window; everything else goes through the router. */
export function openMenuPath(router, path) {
  if (isExternal(path)) openExternal(path)
  else router.push(path)
}
