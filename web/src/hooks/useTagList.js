// Tag caches per type (customer tags are type "store"), one copy per page load.
// Disabled tags stay out; a tag without a state stays in.
import { ref } from 'vue'
import { listTag } from '@/api/tag'

const caches = new Map()

function cacheOf(type) {
  if (!caches.has(type)) caches.set(type, { tagList: ref([]), loading: ref(false) })
  return caches.get(type)
}

const rowsOf = (data) => (Array.isArray(data) ? data : (data?.data ?? []))

export function useTagList(type = 'store') {
  const { tagList, loading } = cacheOf(type)

  const setTags = (list) => (tagList.value = (list ?? []).filter((tag) => tag.state === 1 || tag.state === undefined))

  async function loadTags(force = false) {
    if (tagList.value.length && !force) return tagList.value
    loading.value = true
    try {
      const { data } = await listTag({ type })
      setTags(rowsOf(data))
    } finally {
      loading.value = false
    }
    return tagList.value
  }

  const clear = () => (tagList.value = [])

  return { tagList, loading, loadTags, setTags, clear }
}
