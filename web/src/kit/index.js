// Registering the component kit in two steps: the parts the sign-in screen needs at boot, the
// rest (about four fifths of the kit's code) in a lazy chunk, so the sign-in form paints without
// waiting for the whole kit to be fetched and compiled. Any other page waits for the whole kit.
import { FIRST_SCREEN_PARTS, FIRST_SCREEN_PATHS } from './first-screen'

const state = { app: null, loading: null }

export function installFirstScreenKit(app) {
  state.app = app
  for (const part of FIRST_SCREEN_PARTS) app.use(part)
}

/** Loads and registers the rest of the kit once; later calls share the same promise. */
export function loadWholeKit() {
  if (!state.loading) {
    state.loading = import('./whole').then(({ installWholeKit }) =>
      installWholeKit(state.app, new Set(FIRST_SCREEN_PARTS)),
    )
    // A failed fetch (an updated build, say) may be tried again by the next navigation.
    state.loading.catch(() => (state.loading = null))
  }
  return state.loading
}

const needsWholeKit = (to) => !FIRST_SCREEN_PATHS.includes(to.path)

/**
 * Navigations to other pages start loading the kit at once (alongside the other guards' calls)
 * and are held before they resolve until it is registered. After the first screen has painted
 * the kit loads anyway, so signing in does not wait for it.
 */
export function setupKitLoading(router) {
  router.beforeEach((to) => {
    if (needsWholeKit(to)) loadWholeKit().catch(() => {})
  })
  router.beforeResolve(async (to) => {
    if (needsWholeKit(to)) await loadWholeKit()
  })
  router.isReady().then(() => afterNextPaint(() => loadWholeKit().catch(() => {})))
}

// Two frames: the first screen has been laid out and drawn before the kit's chunk is compiled.
function afterNextPaint(callback) {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(callback)))
}
