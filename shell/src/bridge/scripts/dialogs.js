// alert and confirm as the shell's message boxes. Where the shell refuses them (a page that may
// not call it), the engine's own boxes are used instead.
;(function () {
  'use strict'
  const bridge = window.shellBridge
  if (!bridge) return
  const nativeAlert = window.alert.bind(window)
  const nativeConfirm = window.confirm.bind(window)
  const text = (message) => (message === undefined ? '' : String(message))

  window.alert = function (message) {
    bridge.invoke('plugin:dialog|message', { message: text(message) }).catch(() => nativeAlert(message))
  }
  window.confirm = function (message) {
    return bridge
      .invoke('plugin:dialog|message', { message: text(message), buttons: 'OkCancel' })
      .then((answer) => answer === 'Ok', () => nativeConfirm(message))
  }
})()
