import { computed } from 'vue'
import { useWindowSize } from '@vueuse/core'

export const DESKTOP_MIN_WIDTH = 768

/**
 * Every width decision of the frame reads this one source (the window's inner width),
 * so the layout and the header agree at every width. Desktop when wider than 768 px;
 * the medium breakpoint is reached at 768 px itself, where the layout is already mobile.
 */
export function useDevice() {
  const { width } = useWindowSize()
  const isDesktop = computed(() => width.value > DESKTOP_MIN_WIDTH)
  const isMediumUp = computed(() => width.value >= DESKTOP_MIN_WIDTH)
  return { isDesktop, isMobile: computed(() => !isDesktop.value), isMediumUp }
}
