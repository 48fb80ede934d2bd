// Store "app": layout, theme colour, tab style, page transition and menu options.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'

export const APP_DEFAULTS = Object.freeze({
  theme: 'light',
  themeColor: '#165DFF',
  layout: 'left',
  tab: 'custom1',
  tabVisible: true,
  animate: 'fade',
  animateVisible: true,
  menuCollapse: false,
  menuAccordion: false,
  menuDark: true,
  menuSubBarShow: true,
})

// The library's palettes of the default colour, as it generates them: every start applies one,
// and generating it took several milliseconds of the sign-in screen's first paint.
const DEFAULT_PALETTES = Object.freeze({
  light: ['232,243,255', '190,218,255', '148,191,255', '106,161,255', '64,128,255', '22,93,255', '14,66,210', '7,44,166', '3,26,121', '0,13,77'],
  dark: ['0,13,77', '4,27,121', '14,50,166', '29,77,210', '48,111,255', '60,126,255', '104,159,255', '147,190,255', '190,218,255', '234,244,255'],
})

// Other colours' palettes come from the library's generator, a chunk of its own loaded when one is
// first asked for.
const generator = shallowRef(null)
let generatorLoading = null
function loadGenerator() {
  generatorLoading ??= import('@arco-design/color').then(
    ({ generate, getRgbStr }) => {
      generator.value = (color, dark) => generate(color, { list: true, dark }).map((shade) => getRgbStr(shade))
    },
    (error) => {
      generatorLoading = null // a later call tries again
      throw error
    },
  )
  return generatorLoading
}

const isDefaultColor = (color) => String(color).toUpperCase() === APP_DEFAULTS.themeColor

/** Ten "r,g,b" shades of the library's palette for `color`; null while its generator loads (this starts it). */
export function paletteOf(color, dark) {
  if (isDefaultColor(color)) return [...DEFAULT_PALETTES[dark ? 'dark' : 'light']]
  if (generator.value) return generator.value(color, dark)
  loadGenerator().catch(() => {})
  return null
}

/** The palette of `color` once it can be made. */
export async function loadPalette(color, dark) {
  if (!isDefaultColor(color)) await loadGenerator()
  return paletteOf(color, dark)
}

const primaryVars = (shades) => Object.fromEntries(shades.map((rgb, i) => [`--primary-${i + 1}`, rgb]))

export const useAppStore = defineStore(
  'app',
  () => {
    const settings = Object.fromEntries(Object.entries(APP_DEFAULTS).map(([key, value]) => [key, ref(value)]))
    const { theme, themeColor, animate, animateVisible, menuCollapse } = settings

    const transitionName = computed(() => (animateVisible.value ? animate.value : ''))
    const themeCSSVar = computed(() => {
      const shades = paletteOf(themeColor.value, true)
      return shades ? primaryVars(shades) : undefined
    })

    // A colour whose palette is still loading keeps the shades shown until it arrives; a later
    // choice made meanwhile wins.
    async function setThemeColor(color) {
      if (!color) return
      themeColor.value = color
      const dark = theme.value === 'dark'
      const shades = await loadPalette(color, dark).catch(() => null)
      if (!shades || color !== themeColor.value || dark !== (theme.value === 'dark')) return
      Object.entries(primaryVars(shades)).forEach(([name, value]) => document.body.style.setProperty(name, value))
    }

    function toggleTheme(dark) {
      theme.value = dark ? 'dark' : 'light'
      if (dark) document.body.setAttribute('arco-theme', 'dark')
      else document.body.removeAttribute('arco-theme')
      return setThemeColor(themeColor.value)
    }

    function initTheme() {
      if (themeColor.value) setThemeColor(themeColor.value)
    }

    function setMenuCollapse(collapsed) {
      menuCollapse.value = collapsed
    }

    return { ...settings, transitionName, themeCSSVar, setThemeColor, toggleTheme, initTheme, setMenuCollapse }
  },
  { persist: { key: 'app', storage: localStorage } },
)
