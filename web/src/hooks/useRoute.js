// Route and router of the current page, plus closing page tabs.
import { useRoute as useVueRoute, useRouter } from 'vue-router'
import { useTabsStore } from '@/stores/tabs'

export function useRoute() {
  const route = useVueRoute()
  const router = useRouter()
  const tabsStore = useTabsStore()
  const closePage = (path) => tabsStore.closeCurrent(path)
  const closeCurrent = () => closePage(route.path)
  return { route, router, closePage, closeCurrent }
}
