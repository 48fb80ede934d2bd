// The back-end routes the router holds for the current sign-in. Kept apart from the
// guard so that stores can end a session without importing the guard, which imports them.
const state = { loaded: false, removers: [] }

export const routesLoaded = () => state.loaded

/** Records the removal functions `router.addRoute` answered for this sign-in. */
export function keepLoadedRoutes(removers) {
  state.removers = removers
  state.loaded = true
}

/** Removes the ending session's routes so the next navigation loads them afresh. */
export function resetLoadedRoutes() {
  const removers = state.removers
  state.loaded = false
  state.removers = []
  try {
    removers.forEach((remove) => remove())
  } catch {
    // A router that refuses is rebuilt by reloading the page.
    window.location.reload()
  }
}
