// The department cache shared by the member page, the member dialog and the department dialog,
// one copy per page load. Below the top level only enabled departments remain; a top-level
// department stays whatever its state.
import { ref } from 'vue'
import { listDept } from '@/api/dept'

const deptList = ref([])
const loading = ref(false)

const enabledOnly = (nodes) => (nodes ?? []).filter((node) => node.state === 1).map(withEnabledChildren)
const withEnabledChildren = (node) => ({ ...node, children: enabledOnly(node.children) })

/** The loaded tree as the cache keeps it. */
export const cachedTree = (tree) => (Array.isArray(tree) ? tree.map(withEnabledChildren) : [])

export function useDeptList({ onSuccess } = {}) {
  const setDeptList = (tree) => (deptList.value = cachedTree(tree))

  async function getDeptList() {
    loading.value = true
    try {
      const { data } = await listDept()
      setDeptList(data)
      onSuccess?.(deptList.value)
    } finally {
      loading.value = false
    }
    return deptList.value
  }

  const clear = () => (deptList.value = [])

  return { deptList, loading, getDeptList, setDeptList, clear }
}
