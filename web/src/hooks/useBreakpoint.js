// The current layout breakpoint of the window width, shared by the table kit and the layouts.
import { computed } from 'vue'
import { useWindowSize } from '@vueuse/core'

export const BREAKPOINTS = Object.freeze({ xs: 576, sm: 576, md: 768, lg: 992, xl: 1200, xxl: 1600 })

const LARGEST_FIRST = Object.keys(BREAKPOINTS).reverse()

/** The largest breakpoint whose width is reached, or "xs" when none is. */
export function breakpointOf(width) {
  return LARGEST_FIRST.find((name) => width >= BREAKPOINTS[name]) ?? 'xs'
}

export function useBreakpoint() {
  const { width } = useWindowSize()
  const breakpoint = computed(() => breakpointOf(width.value))
  return { breakpoint }
}
