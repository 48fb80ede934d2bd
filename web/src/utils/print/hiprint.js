// The print designer library, loaded on first use. It sets globals of its own (jQuery, `io`, and
// `autoConnect`, which would connect to the local print service as soon as the page is ready: turned
// off, the connection opens when a printer is used) and reads `$utils`, the formatters templates
// name, which is set before it loads and cannot be replaced by a template, and `HIPRINT_CONFIG`.
import { printUtils } from './formatters'

// The designer's settings, read by the library once, when it first needs them: how far an
// element moves per key press (pt), the position and size boxes, snapping (within 3 pt) and its
// lines (within 6 pt), page numbers that continue across documents.
const DESIGN_CONFIG = Object.freeze({
  movingDistance: 1.5,
  paperHeightTrim: 1,
  showPosition: true,
  showSizeBox: true,
  adsorbMin: 3,
  showAdsorbLine: true,
  adsorbLineMin: 6,
  paperNumberContinue: true,
})

let loading = null
// The library keeps every template it makes in a container of its own, and events per template:
// handing it this container lets a template be dropped when its rendering or job is done.
const templates = {}
const TEMPLATE_EVENTS = ['hiprintTemplateDataShortcutKey_', 'hiprintTemplateDataChanged_']

function defineFormatters() {
  if (!Object.hasOwn(window, '$utils')) {
    Object.defineProperty(window, '$utils', { value: printUtils, writable: false, configurable: false, enumerable: false })
  }
}

/** `{ hiprint, socket }`: the library and its one connection object (`hiwebSocket`). */
export function loadHiprint() {
  loading ??= (async () => {
    defineFormatters()
    window.HIPRINT_CONFIG ??= { ...DESIGN_CONFIG }
    const { hiprint, disAutoConnect } = await import('vue-plugin-hiprint')
    disAutoConnect()
    hiprint.init({ providers: [], printTemplateContainer: templates })
    return { hiprint, socket: window.hiwebSocket }
  })().catch((error) => {
    loading = null
    throw error
  })
  return loading
}

/** Lets the library forget a template made by `new hiprint.PrintTemplate`. */
export function releaseTemplate(template) {
  if (!template?.id) return
  delete templates[template.id]
  for (const event of TEMPLATE_EVENTS) window.hinnn?.event?.clear(event + template.id)
}
