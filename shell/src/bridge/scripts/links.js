// Links meant for a new tab open with the system's handler.
;(function () {
  'use strict'
  const bridge = window.shellBridge
  if (!bridge) return
  const OUTSIDE = /^(https?:\/\/|mailto:|tel:)/i

  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return
    const link = event.target.closest('a')
    if (!link || link.target !== '_blank' || !OUTSIDE.test(link.href)) return
    event.preventDefault()
    bridge.invoke('plugin:shell|open', { path: link.href }).catch(() => {})
  })
})()
