// Store "route": the menu's routes, built from the back end's route tree after sign-in.
import { defineStore, getActivePinia } from 'pinia'
import { shallowRef } from 'vue'
import { getUserRoutes } from '@/api/user'
import { hasPermission } from '@/permission'
import { staticRoutes } from '@/router/routes'
import { resolveComponent } from '@/router/views'
import { filterTreeNodes, toRouteName } from '@/utils/common'
import { useSettingStore } from './setting'

const META_FIELDS = [
  'hidden',
  'keepAlive',
  'title',
  'svgIcon',
  'icon',
  'affix',
  'breadcrumb',
  'showInTabs',
  'showInEnds',
  'activeMenu',
  'alwaysShow',
]

const bySort = (a, b) => (a.sort ?? 0) - (b.sort ?? 0)

function toRoute(record) {
  const route = {
    path: record.path,
    name: record.name || toRouteName(record.path),
    meta: Object.fromEntries(META_FIELDS.map((field) => [field, record[field]])),
  }
  const component = resolveComponent(record.component)
  if (component) route.component = component
  if (record.redirect) route.redirect = record.redirect
  if (Array.isArray(record.children)) route.children = [...record.children].sort(bySort).map(toRoute)
  return route
}

/** Keeps the records the user may open, sorted by `sort`, mapped to router routes. */
export function buildRoutes(records) {
  if (!Array.isArray(records)) throw new Error('路由数据格式错误')
  return filterTreeNodes(records, (record) => hasPermission(record.permission))
    .sort(bySort)
    .map(toRoute)
}

// Routes carry loader functions; a copy for the router keeps those but not the store's proxies.
function copyRoutes(routes) {
  return routes.map((route) => ({ ...route, meta: { ...route.meta }, children: route.children && copyRoutes(route.children) }))
}

export const useRouteStore = defineStore(
  'route',
  () => {
    // Shallow: the routes hold component objects that must not become reactive.
    const routes = shallowRef([...staticRoutes])
    const asyncRoutes = shallowRef([])

    /**
     * Loads the route tree the signed-in user may see. A failure is passed on to
     * the navigation guard, which tells the user, instead of leaving an empty menu.
     */
    async function generateRoutes() {
      const answer = await getUserRoutes()
      const mapped = buildRoutes(answer?.data ?? [])
      routes.value = [...staticRoutes, ...mapped]
      asyncRoutes.value = mapped
      return copyRoutes(mapped)
    }

    return { routes, asyncRoutes, generateRoutes }
  },
  { persist: { key: 'route', storage: localStorage } },
)

const LOCAL_CACHE_KEYS = ['setting', 'printer', 'dict', 'route', 'tabs']

// Stores loaded on demand that hold company data in memory as well register how to forget it.
const memoryClearers = new Set()
export const onLocalCachesCleared = (clear) => memoryClearers.add(clear)

/**
 * Forgets what belongs to the current company or user: run at company switch and
 * log-out. Only local storage is cleared: the open tabs live in session storage and
 * stay for the window's life (a sign-in resets them itself).
 */
export function clearLocalCaches() {
  // The open page holds the themes in memory too; emptied first, so no write brings them back.
  if (getActivePinia()) {
    useSettingStore().clearAll()
    memoryClearers.forEach((clear) => clear())
  }
  LOCAL_CACHE_KEYS.forEach((key) => localStorage.removeItem(key))
}
