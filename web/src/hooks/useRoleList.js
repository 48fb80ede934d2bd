// The cache of enabled roles the member dialog offers, one copy per page load. It always holds
// every enabled role: it is filled page by page until the list is whole, and a page of the
// roles list never replaces it.
import { ref } from 'vue'
import { listRole } from '@/api/role'

const roleList = ref([])
const loading = ref(false)
const PAGE_SIZE = 99
// A bound on the pages read, so a total that keeps moving cannot loop forever.
const MAX_PAGES = 50

export function useRoleList({ onSuccess } = {}) {
  const setRoleList = (list) => (roleList.value = (list ?? []).filter((role) => role.state === 1))

  async function getRoleList() {
    loading.value = true
    try {
      const all = []
      for (let pageNo = 1; pageNo <= MAX_PAGES; pageNo++) {
        const { data } = await listRole({ pageNo, pageSize: PAGE_SIZE })
        const rows = data?.data ?? []
        all.push(...rows)
        if (rows.length < PAGE_SIZE || all.length >= Number(data?.total ?? 0)) break
      }
      setRoleList(all)
      onSuccess?.(roleList.value)
    } finally {
      loading.value = false
    }
    return roleList.value
  }

  const clear = () => (roleList.value = [])

  return { roleList, loading, getRoleList, setRoleList, clear }
}
