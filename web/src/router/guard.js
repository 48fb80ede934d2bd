// Navigation guard: every page but the open ones needs a token; the first
// navigation of a sign-in loads the user, the company and the route tree.
import { Message } from '@arco-design/web-vue'
import { getToken } from '@/utils/auth'
import { bindNavigation } from '@/utils/request/navigation'
import { COMPANY_LOST_CODE } from '@/utils/request/errors'
import { useUserStore } from '@/stores/user'
import { useRouteStore } from '@/stores/route'
import { keepLoadedRoutes, resetLoadedRoutes, routesLoaded } from './loaded-routes'

const OPEN_PATHS = ['/login', '/register']
// Shown to signed-in users without loading the company: it is where a user who
// lost membership of the stored company switches company or signs out.
const SIGNED_IN_STATIC_PATHS = ['/login', '/403']
const GUARD_ERROR_TEXT = '路由守卫过程发生错误'

// `leaving`: the window is going away (closed or reloaded). A start it cuts short fails like a
// lost sign-in, but the token is shared by every window of the application and stays.
const state = { router: null, leaving: false }
const onLeave = () => {
  state.leaving = true
}

const isExternalRoute = (route) => /https?:\/\//.test(route.path)

async function loadSession() {
  await useUserStore().getInfo()
  const routes = await useRouteStore().generateRoutes()
  keepLoadedRoutes(routes.filter((route) => !isExternalRoute(route)).map((route) => state.router.addRoute(route)))
}

async function guard(to) {
  if (!getToken()) {
    resetLoadedRoutes()
    return OPEN_PATHS.includes(to.path) ? true : '/login'
  }
  if (SIGNED_IN_STATIC_PATHS.includes(to.path) || routesLoaded()) return true
  try {
    await loadSession()
    return { path: to.path, query: to.query, hash: to.hash, replace: true }
  } catch (error) {
    resetLoadedRoutes()
    if (state.leaving) return false
    // Lost membership of the stored company keeps the sign-in.
    if (error?.code === COMPANY_LOST_CODE) return { path: '/403', replace: true }
    useUserStore().resetToken()
    Message.error(error?.message || GUARD_ERROR_TEXT)
    return { path: '/login', query: { redirect: to.path }, replace: true }
  }
}

export function setupRouterGuard(router) {
  state.router = router
  state.leaving = false
  window.removeEventListener('pagehide', onLeave)
  window.addEventListener('pagehide', onLeave)
  resetLoadedRoutes()
  bindNavigation(router, { onCompanyLost: () => useUserStore().forgetCompany() })
  router.beforeEach(guard)
}

export const installAuthGuard = setupRouterGuard
