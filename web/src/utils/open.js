// Opening links with the system handler and outside pages in a window of their own.
import { inShell } from '@/utils/desktop/bridge'
import { openExternal, openWebWindow } from '@/utils/desktop/windows'

export const openUrl = (location) => openExternal(location)

export const openWindow = (location, options = {}) => openWebWindow(location, options)

/** An outside page in a window of its own: the shell's, or the browser's when the page runs in one. */
export function openPageWindow(location, options = {}) {
  if (inShell()) return openWebWindow(location, options)
  window.open(location, '_blank', `width=${options.width ?? 800},height=${options.height ?? 600}`)
  return Promise.resolve()
}
