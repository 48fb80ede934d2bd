// Store "app": layout, theme colour, tab style, page transition and menu options.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { generate, getRgbStr } from '@arco-design/color'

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

/** Ten "r,g,b" shades of the library's palette for `color`. */
export function paletteOf(color, dark) {
  if (String(color).toUpperCase() === APP_DEFAULTS.themeColor) return [...DEFAULT_PALETTES[dark ? 'dark' : 'light']]
  return generate(color, { list: true, dark }).map((shade) => getRgbStr(shade))
}

const primaryVars = (shades) => Object.fromEntries(shades.map((rgb, i) => [`--primary-${i + 1}`, rgb]))

export const useAppStore = defineStore(
  'app',
  () => {
    const settings = Object.fromEntries(Object.entries(APP_DEFAULTS).map(([key, value]) => [key, ref(value)]))
    const { theme, themeColor, animate, animateVisible, menuCollapse } = settings

    const transitionName = computed(() => (animateVisible.value ? animate.value : ''))
    const themeCSSVar = computed(() => primaryVars(paletteOf(themeColor.value, true)))

    function setThemeColor(color) {
      if (!color) return
      themeColor.value = color
      const vars = primaryVars(paletteOf(color, theme.value === 'dark'))
      Object.entries(vars).forEach(([name, value]) => document.body.style.setProperty(name, value))
    }

    function toggleTheme(dark) {
      theme.value = dark ? 'dark' : 'light'
      if (dark) document.body.setAttribute('arco-theme', 'dark')
      else document.body.removeAttribute('arco-theme')
      setThemeColor(themeColor.value)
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
