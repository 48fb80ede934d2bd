// One guard for every form page, so what a clerk typed is never dropped without a word: closing
// or reloading the page's tab, its 取消 button, and opening the page anew (新增) while it holds
// unsaved changes ask first. "Unsaved" means the form's data differs from what it held when it
// was last loaded, reset or saved (`markClean`).
import { onScopeDispose } from 'vue'
import { Modal } from '@arco-design/web-vue'
import { useRoute } from '@/hooks/useRoute'

const LEAVE_TEXT = '当前页面有未保存的内容，关闭后将丢失，确定关闭吗？'
const REPLACE_TEXT = '当前页面有未保存的内容，确定放弃并新建吗？'

// Tab path → whether its form holds unsaved changes; the tab bar asks through `confirmClose`.
const guards = new Map()

const ask = (content) =>
  new Promise((resolve) =>
    Modal.confirm({ title: '提示', content, okText: '确定', cancelText: '取消', onOk: () => resolve(true), onCancel: () => resolve(false) }),
  )

/** Resolves true when the tabs of `paths` may close: none holds unsaved work, or the clerk agrees. */
export function confirmClose(paths) {
  const dirty = paths.some((path) => guards.get(path)?.())
  return dirty ? ask(LEAVE_TEXT) : Promise.resolve(true)
}

/** `snapshot` returns the form's data (header and lines) as plain values. */
export function useUnsavedGuard(snapshot) {
  const { route } = useRoute()
  const path = route.path
  let clean = null
  const current = () => JSON.stringify(snapshot())
  const isDirty = () => clean !== null && current() !== clean
  const markClean = () => {
    clean = current()
  }
  const confirmIf = (content) => (isDirty() ? ask(content) : Promise.resolve(true))

  guards.set(path, isDirty)
  onScopeDispose(() => {
    if (guards.get(path) === isDirty) guards.delete(path)
  })

  return {
    markClean,
    isDirty,
    /** Before the page's own 取消 closes it. */
    confirmLeave: () => confirmIf(LEAVE_TEXT),
    /** Before a new address replaces the form's content. */
    confirmReplace: () => confirmIf(REPLACE_TEXT),
  }
}
