// The rows of a table whose query (tab, filter) can change while an answer is on its way: only the
// answer to the latest load is shown, so a slow answer for the tab just left never replaces the rows
// of the tab now open. A failed load leaves the table empty; the request layer has said why.
import { ref } from 'vue'

export function useLatestRows(fetchRows) {
  const rows = ref([])
  const loading = ref(false)
  let latest = 0

  async function load() {
    const ticket = ++latest
    loading.value = true
    let answer
    try {
      answer = await fetchRows()
    } catch {
      answer = []
    }
    if (ticket !== latest) return
    rows.value = answer
    loading.value = false
  }

  return { rows, loading, load }
}
