// Navigation guard: every page but the open ones needs a token; the first
// navigation of a sign-in loads the user, the company and the route tree.
import { Message } from '@arco-design/web-vue'
import { getToken } from '@/utils/auth'
import { bindNavigation } from '@/utils/request/navigation'
import { COMPANY_LOST_CODE } from '@/utils/request/errors'
import { useUserStore } from '@/stores/user'
import { useRouteStore } from '@/stores/route'

const OPEN_PATHS = ['/login', '/register']
// Shown to signed-in users without loading the company: it is where a user who
// lost membership of the stored company switches company or signs out.
const SIGNED_IN_STATIC_PATHS = ['/login', '/403']
const GUARD_ERROR_TEXT = '路由守卫过程发生错误'

const state = { router: null, routesLoaded: false }

const isExternalRoute = (route) => /https?:\/\//.test(route.path)

async function loadSession() {
  await useUserStore().getInfo()
  const routes = await useRouteStore().generateRoutes()
  routes.filter((route) => !isExternalRoute(route)).forEach((route) => state.router.addRoute(route))
  state.routesLoaded = true
}

async function guard(to) {
  if (!getToken()) {
    state.routesLoaded = false
    return OPEN_PATHS.includes(to.path) ? true : '/login'
  }
  if (SIGNED_IN_STATIC_PATHS.includes(to.path) || state.routesLoaded) return true
  try {
    await loadSession()
    return { path: to.path, query: to.query, hash: to.hash, replace: true }
  } catch (error) {
    state.routesLoaded = false
    // Lost membership of the stored company keeps the sign-in.
    if (error?.code === COMPANY_LOST_CODE) return { path: '/403', replace: true }
    useUserStore().resetToken()
    Message.error(error?.message || GUARD_ERROR_TEXT)
    return { path: '/login', query: { redirect: to.path }, replace: true }
  }
}

// Removes the back-end routes of the ending session so the next navigation
// loads them afresh; a router that refuses is rebuilt by reloading the page.
export function resetLoadedRoutes() {
  state.routesLoaded = false
  const router = state.router
  if (!router) return
  try {
    for (const route of useRouteStore().asyncRoutes ?? []) {
      if (route.name && router.hasRoute(route.name)) router.removeRoute(route.name)
    }
  } catch {
    window.location.reload()
  }
}

export function setupRouterGuard(router) {
  state.router = router
  state.routesLoaded = false
  bindNavigation(router, { onCompanyLost: () => useUserStore().forgetCompany() })
  router.beforeEach(guard)
}

export const installAuthGuard = setupRouterGuard
