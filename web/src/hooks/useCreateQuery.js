// A list opened with the query `type` "create" (a picker's "新增…") starts adding at once, also when
// its tab was open already and kept alive.
import { nextTick, watch } from 'vue'
import { useRoute } from 'vue-router'

export function useCreateQuery(add) {
  const route = useRoute()
  const path = route.path
  let handled = ''
  watch(
    () => route.fullPath,
    (fullPath) => {
      if (route.path !== path || route.query.type !== 'create') {
        handled = ''
        return
      }
      if (fullPath === handled) return
      handled = fullPath
      // after the page has rendered, so its dialog is there to open
      nextTick(add)
    },
    { immediate: true },
  )
}
