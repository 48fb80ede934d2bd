// The life of a form page that is kept alive: coming back to its tab keeps the edits, a new
// address starts over (once the clerk agrees to drop unsaved work); a save closes the tab and
// opens the saved record, 取消 closes it after asking while it holds unsaved work.
import { watch } from 'vue'
import { Message } from '@arco-design/web-vue'
import { useRoute } from '@/hooks/useRoute'
import { useUnsavedGuard } from '@/hooks/useUnsavedGuard'

/**
 * @param {object} options
 * @param {() => object} options.snapshot  the form's data, for the unsaved-work guard
 * @param {string} [options.routeName]  the page's route; each full address of it is an opening
 * @param {(route) => string|null} [options.openingOf]  instead of `routeName`: what tells one
 *   opening from the next, null on another page's address
 * @param {() => Promise|void} options.open  fills the form for a new opening
 * @param {() => Promise|void} [options.onLeave]  runs once the clerk agreed to 取消
 */
export function useFormPage({ snapshot, routeName, openingOf, open, onLeave }) {
  const { route, router, closeCurrent } = useRoute()
  const guard = useUnsavedGuard(snapshot)
  const keyOf = openingOf ?? ((current) => (current.name === routeName ? current.fullPath : null))

  let openedFor = ''
  async function onAddress() {
    const key = keyOf(route)
    if (key === null || key === openedFor) return
    const keep = !(await guard.confirmReplace())
    openedFor = key
    if (keep) return
    await open()
    guard.markClean()
  }
  watch(() => route.fullPath, onAddress, { immediate: true })

  function close() {
    // The same address opened again later starts over.
    openedFor = ''
    guard.markClean()
    closeCurrent()
  }

  /** After a save: closes the tab and opens `detailPath` (the saved record's page) when given. */
  function finish(detailPath, query = {}) {
    Message.success('保存成功')
    close()
    if (detailPath) router.push({ path: detailPath, query: { t: Date.now(), ...query } })
  }

  /** The 取消 button. */
  async function cancel() {
    if (!(await guard.confirmLeave())) return
    await onLeave?.()
    close()
  }

  return { route, router, guard, finish, cancel }
}
