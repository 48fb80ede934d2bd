import { ref } from 'vue'
import { useRouteStore } from '@/stores/route'
import { useRouteListener } from '@/router/route-listener'
import { findTopRoute } from './menu'

/**
 * The top-level route that holds the current page (its `activeMenu` when it names one),
 * kept up to date on every navigation; `onChange` runs right after each update.
 */
export function useTopRoute(onChange) {
  const routeStore = useRouteStore()
  const topRoute = ref(null)
  const { listenerRouteChange } = useRouteListener()
  listenerRouteChange(({ to }) => {
    topRoute.value = findTopRoute(routeStore.routes, to.meta?.activeMenu || to.path)
    onChange?.(topRoute.value)
  })
  return topRoute
}
