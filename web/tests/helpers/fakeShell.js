/**
 * A stand-in for the shell's injected bridge: records every call and answers
 * from a table of handlers (operation → function of the arguments).
 */
export function installFakeShell(handlers = {}, label = 'main') {
  const calls = []
  const channels = new Map()
  let nextChannel = 1
  window.shellBridge = {
    label,
    invoke: async (cmd, args) => {
      calls.push([cmd, args])
      const handler = handlers[cmd]
      return handler ? handler(args, { channels }) : null
    },
    channel: (onmessage) => {
      const id = nextChannel++
      channels.set(id, onmessage)
      return { id }
    },
  }
  return { calls, channels, commands: () => calls.map(([cmd]) => cmd) }
}

export function removeFakeShell() {
  delete window.shellBridge
}
