import { inShell, invoke } from './bridge'

/** Asks the shell once whether a newer version exists and offers it; silent on errors. */
export async function checkForUpdate() {
  if (!inShell()) return null
  let update
  try {
    update = await invoke('plugin:updater|check', {})
  } catch {
    return null
  }
  if (!update) return null
  const { showPrompt } = await import('./update-prompt')
  return showPrompt(update)
}
