import { emitRouteChange } from './route-listener'
import { reportPageHide, reportPageShow } from '@/utils/stat'

const pageOf = (route) => ({ title: route.meta?.title, path: route.fullPath, query: route.query, params: route.params })

export function setupRouteHooks(router) {
  router.beforeEach((to, from) => {
    emitRouteChange(to, from)
    if (from.name) reportPageHide(pageOf(from))
  })
  router.afterEach((to) => {
    if (to.name) reportPageShow(pageOf(to))
  })
}
