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

/** Ten "r,g,b" shades of the library's palette for `color`. */
export function paletteOf(color, dark) {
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
