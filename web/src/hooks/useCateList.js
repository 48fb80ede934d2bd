// Group caches per type (customer groups are type "store"), one copy per page load.
// The cache keeps every enabled group of the tree, at any depth, as one flat list in tree order.
import { ref } from 'vue'
import { listStoreCategory } from '@/api/storeCategory'

const caches = new Map()

function cacheOf(type) {
  if (!caches.has(type)) caches.set(type, { cateList: ref([]), loading: ref(false) })
  return caches.get(type)
}

/** The tree without its disabled groups (a disabled group takes its branch with it). */
export function enabledTree(tree) {
  return (tree ?? []).filter((node) => node.state === 1).map((node) => ({ ...node, children: enabledTree(node.children) }))
}

/** The enabled groups, flattened in tree order; each keeps its enabled children. */
export function enabledGroups(tree) {
  const out = []
  const walk = (nodes) =>
    nodes.forEach((node) => {
      out.push(node)
      walk(node.children)
    })
  walk(enabledTree(tree))
  return out
}

/** The top-level nodes of a flat cache: those whose parent is not in it. */
export function rootsOf(list) {
  const ids = new Set(list.map((node) => node._id))
  return list.filter((node) => !ids.has(node.pid))
}

export function useCateList(type = 'store') {
  const { cateList, loading } = cacheOf(type)

  const setCates = (tree) => (cateList.value = enabledGroups(tree))

  async function loadCates(force = false) {
    if (cateList.value.length && !force) return cateList.value
    loading.value = true
    try {
      const { data } = await listStoreCategory(type)
      setCates(Array.isArray(data) ? data : [])
    } finally {
      loading.value = false
    }
    return cateList.value
  }

  const clear = () => (cateList.value = [])

  return { cateList, loading, loadCates, setCates, clear }
}
