// A list opened with the query `type` "create" (a picker's "新增…") starts adding at once, also when
// its tab was open already and kept alive.
import { nextTick, onMounted, watch } from 'vue'
import { useRoute } from 'vue-router'

export function useCreateQuery(add) {
  const route = useRoute()
  const path = route.path
  let handled = ''
  // The frame's out-in transition sets a page up before it mounts it: its dialog is there only
  // once it is mounted.
  let mounted = false
  let waiting = false
  onMounted(() => {
    mounted = true
    if (waiting) nextTick(add)
    waiting = false
  })
  watch(
    () => route.fullPath,
    (fullPath) => {
      if (route.path !== path || route.query.type !== 'create') {
        handled = ''
        return
      }
      if (fullPath === handled) return
      handled = fullPath
      if (mounted) nextTick(add)
      else waiting = true
    },
    { immediate: true },
  )
}
