// A chart option built for the current theme, rebuilt when the theme changes.
import { computed } from 'vue'
import { useAppStore } from '@/stores/app'

export function useChart(build) {
  const appStore = useAppStore()
  const isDark = computed(() => appStore.theme === 'dark')
  const option = computed(() => build(isDark.value))
  return { option, isDark }
}
