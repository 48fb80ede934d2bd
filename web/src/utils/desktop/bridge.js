// Thin access to the desktop shell's injected bridge (window.shellBridge).
// Outside the shell every operation rejects with UNSUPPORTED.
export const UNSUPPORTED = '该环境不支持'

const shell = () => (typeof window === 'undefined' ? undefined : window.shellBridge)

export const inShell = () => Boolean(shell())

export function currentLabel() {
  return shell()?.label ?? 'main'
}

export function invoke(cmd, args = {}) {
  const bridge = shell()
  if (!bridge) return Promise.reject(new Error(UNSUPPORTED))
  return bridge.invoke(cmd, args)
}

/** A channel for streamed answers; pass the returned `{ id }` inside the operation's arguments. */
export function openChannel(onmessage) {
  const bridge = shell()
  if (!bridge) throw new Error(UNSUPPORTED)
  return bridge.channel(onmessage)
}

/** Listens to a shell event of one window; resolves to a function that stops listening. */
export async function listen(event, label, handler) {
  const channel = openChannel(handler)
  const eventId = await invoke('plugin:event|listen', {
    event,
    target: { kind: 'Window', label },
    handler: channel.id,
  })
  return () => invoke('plugin:event|unlisten', { event, eventId })
}
