import mitt from 'mitt'
import { onUnmounted } from 'vue'

// Route-change hub: layout parts learn about navigations without watching the router.
const emitter = mitt()
const ROUTE_CHANGE = Symbol('ROUTE_CHANGE')
let latestRoute = null

export function emitRouteChange(to, from) {
  emitter.emit(ROUTE_CHANGE, { to, from })
  latestRoute = to
}

export function useRouteListener() {
  const handlers = new Set()

  function listenerRouteChange(handler, immediate = true) {
    emitter.on(ROUTE_CHANGE, handler)
    handlers.add(handler)
    if (immediate && latestRoute) handler({ to: latestRoute })
    return handler
  }

  function removeRouteListener(handler) {
    const targets = handler ? [handler] : [...handlers]
    targets.forEach((h) => {
      emitter.off(ROUTE_CHANGE, h)
      handlers.delete(h)
    })
  }

  onUnmounted(() => removeRouteListener())

  return { listenerRouteChange, removeRouteListener }
}
