import { computed } from 'vue'
import { useWindowSize } from '@vueuse/core'

export const DESKTOP_MIN_WIDTH = 768

/** Desktop when the window is wider than 768 px, otherwise mobile. */
export function useDevice() {
  const { width } = useWindowSize()
  const isDesktop = computed(() => width.value > DESKTOP_MIN_WIDTH)
  return { isDesktop, isMobile: computed(() => !isDesktop.value) }
}
