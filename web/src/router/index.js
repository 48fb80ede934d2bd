import { createRouter, createWebHashHistory } from 'vue-router'
import { staticRoutes } from './routes'
import { setupRouteHooks } from './hooks'
import { setupRouterGuard } from './guard'
import { setupLoadFailure } from './loadFailure'

const router = createRouter({
  history: createWebHashHistory(import.meta.env.BASE_URL),
  routes: staticRoutes,
  scrollBehavior: () => ({ left: 0, top: 0 }),
})

setupRouteHooks(router)
setupRouterGuard(router)
setupLoadFailure(router)

export default router
