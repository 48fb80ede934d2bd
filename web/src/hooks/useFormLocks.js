// The warehouses a stock-taking form locked itself. A form closed without saving unlocks
// them again (a save keeps the one it counts), so an abandoned form never blocks stock-out.
import { onScopeDispose } from 'vue'
import { updateWarehouseLock } from '@/api/warehouse'
import { useWarehouse } from '@/hooks/useWarehouse'

const LOCKED = 2

export function useFormLocks() {
  const taken = new Set()
  const { reloadData } = useWarehouse()

  /** After the lock-mode picker chose `id`: `option` is the warehouse as it was before the pick. */
  function note(id, option) {
    if (id && option && option.state !== LOCKED) taken.add(id)
  }

  /** Unlocks what this form locked, except `keep`. */
  async function release(keep = '') {
    const ids = [...taken].filter((id) => id !== keep)
    taken.clear()
    if (!ids.length) return
    await Promise.allSettled(ids.map((id) => updateWarehouseLock(id, false)))
    reloadData().catch(() => {})
  }

  onScopeDispose(() => {
    release()
  })

  return { note, release, taken }
}
