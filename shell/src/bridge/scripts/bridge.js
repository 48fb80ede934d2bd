// window.shellBridge: the page's way into the shell. Injected at document start into the top
// frame; the window label and the nonce are filled in per web view.
;(function () {
  'use strict'
  if (!window.webkit || !window.webkit.messageHandlers || !window.webkit.messageHandlers.shellBridge) return
  const handler = window.webkit.messageHandlers.shellBridge
  const nonce = __RUVEDORO_NONCE__
  const channels = new Map()
  let nextChannel = 1

  function invoke(cmd, args) {
    let message
    try {
      message = JSON.stringify({ nonce, cmd: String(cmd), args: args === undefined ? {} : args })
    } catch (error) {
      return Promise.reject(error)
    }
    return handler.postMessage(message).then(
      (reply) => (typeof reply === 'string' && reply !== '' ? JSON.parse(reply) : null),
      (error) => {
        throw new Error(error && error.message ? error.message : String(error))
      },
    )
  }

  function channel(onmessage) {
    const id = nextChannel++
    channels.set(id, onmessage)
    return { id }
  }

  function deliver(id, message) {
    const onmessage = channels.get(id)
    if (typeof onmessage === 'function') onmessage(message)
  }

  // Bytes arrive as Base64 text and reach the channel as a Uint8Array of them plus `tail`.
  function deliverBytes(id, base64, tail) {
    const text = atob(base64)
    const bytes = new Uint8Array(text.length + 1)
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i)
    bytes[text.length] = tail
    deliver(id, bytes)
  }

  Object.defineProperty(window, 'shellBridge', {
    value: Object.freeze({
      label: __RUVEDORO_LABEL__,
      invoke,
      channel,
      __deliver: deliver,
      __deliverBytes: deliverBytes,
    }),
    writable: false,
    configurable: false,
  })
})()
