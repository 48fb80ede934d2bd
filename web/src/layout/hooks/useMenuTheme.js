import { computed } from 'vue'
import { useAppStore } from '@/stores/app'

/**
 * The menu's theme, and the attributes of the panel around a side menu: with the
 * dark menu it takes the dark class and the theme colour variables.
 */
export function useMenuTheme() {
  const appStore = useAppStore()
  const menuTheme = computed(() => (appStore.menuDark ? 'dark' : 'light'))
  const menuPanelAttrs = computed(() => ({
    class: { 'app-menu-dark': appStore.menuDark },
    style: appStore.menuDark ? appStore.themeCSSVar : undefined,
  }))
  return { menuTheme, menuPanelAttrs }
}
