// Registering the component kit in two steps: the parts the sign-in screen needs at boot, the
// rest (about four fifths of the kit's code) in a lazy chunk, so the sign-in form paints without
// waiting for the whole kit to be fetched and compiled. Its styles go the same way: the host page
// links the first screen's share (./first-screen.css), and the whole sheet comes with the rest of
// the kit. Any other page waits for both.
import wholeSheetUrl from '@arco-design/web-vue/dist/arco.css?url'
import { FIRST_SCREEN_PARTS, FIRST_SCREEN_PATHS } from './first-screen'

const state = { app: null, loading: null, sheet: null }

export function installFirstScreenKit(app) {
  state.app = app
  for (const part of FIRST_SCREEN_PARTS) app.use(part)
}

/** Loads and registers the rest of the kit with its whole style sheet once; later calls share the same promise. */
export function loadWholeKit() {
  if (!state.loading) {
    const parts = import('./whole').then(({ installWholeKit }) => installWholeKit(state.app, new Set(FIRST_SCREEN_PARTS)))
    state.loading = Promise.all([parts, loadWholeSheet()])
    // A failed fetch (an updated build, say) may be tried again by the next navigation.
    state.loading.catch(() => (state.loading = null))
  }
  return state.loading
}

const needsWholeKit = (to) => !FIRST_SCREEN_PATHS.includes(to.path)
const FIRST_INPUTS = ['pointerdown', 'keydown']

/**
 * Navigations to other pages start loading the kit at once (alongside the other guards' calls)
 * and are held before they resolve until it is registered. On the first screen the kit loads
 * when the user first reaches for the page (a press of a key or a pointer), so signing in does
 * not wait for it, and a window left on the sign-in screen does not hold the whole kit.
 */
export function setupKitLoading(router) {
  router.beforeEach((to) => {
    if (needsWholeKit(to)) loadWholeKit().catch(() => {})
  })
  router.beforeResolve(async (to) => {
    if (needsWholeKit(to)) await loadWholeKit()
  })
  const onFirstInput = () => {
    for (const type of FIRST_INPUTS) window.removeEventListener(type, onFirstInput, true)
    loadWholeKit().catch(() => {})
  }
  for (const type of FIRST_INPUTS) window.addEventListener(type, onFirstInput, { capture: true, passive: true })
}

// The host page keeps an empty link for the whole sheet right after the first screen's share, so
// the sheet cascades where the kit's styles belong, before ours. Settles once the sheet applies.
// A document without that link (the unit tests') has no style sheets to wait for.
function loadWholeSheet() {
  const link = document.getElementById('kit-style')
  if (!link) return Promise.resolve()
  if (!state.sheet) {
    state.sheet = new Promise((resolve, reject) => {
      link.onload = () => resolve()
      link.onerror = () => {
        link.removeAttribute('href') // so that a later try asks again
        reject(new Error('the kit\'s style sheet did not load'))
      }
      link.href = wholeSheetUrl
    })
    state.sheet.catch(() => (state.sheet = null))
  }
  return state.sheet
}
