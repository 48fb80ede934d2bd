// Ctrl+S (⌘S) runs a page's save while the page is shown. The focused field is left first,
// so its blur rules (rounding, caps, line recomputation) have run before the save reads the form.
// Keys pressed inside a dialog or drawer belong to that dialog and are left alone.
import { getCurrentScope, onActivated, onDeactivated, onMounted, onScopeDispose } from 'vue'

export function useSaveShortcut(save) {
  function onKey(event) {
    if (!(event.ctrlKey || event.metaKey) || event.key?.toLowerCase() !== 's' || event.repeat) return
    if (event.target?.closest?.('.arco-modal, .arco-drawer')) return
    event.preventDefault()
    document.activeElement?.blur?.()
    save()
  }
  const bind = () => document.addEventListener('keydown', onKey)
  const unbind = () => document.removeEventListener('keydown', onKey)

  onMounted(bind)
  onActivated(bind)
  onDeactivated(unbind)
  if (getCurrentScope()) onScopeDispose(unbind)
  return { unbind }
}
