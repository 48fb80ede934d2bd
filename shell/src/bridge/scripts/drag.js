// Drag regions: a left press on an element marked data-shell-drag-region moves the window, a
// double press toggles maximise. "" or "true" marks the element itself, "deep" its whole
// subtree, "false" blocks dragging there and above; clickable elements block it unless marked.
;(function () {
  'use strict'
  const bridge = window.shellBridge
  if (!bridge) return
  const ATTRIBUTE = 'data-shell-drag-region'
  const CLICKABLE =
    'a,button,input,select,textarea,label,summary,[contenteditable=""],[contenteditable="true"],' +
    '[role="button"],[role="link"],[role="menuitem"],[role="tab"],[role="checkbox"],' +
    '[role="radio"],[role="switch"],[role="option"]'

  function clickable(element) {
    if (element.matches(CLICKABLE)) return true
    return element.hasAttribute('tabindex') && element.tabIndex !== -1
  }

  function inDragRegion(target) {
    for (let element = target; element instanceof Element; element = element.parentElement) {
      const value = element.getAttribute(ATTRIBUTE)
      if (value === 'false') return false
      if (value === 'deep') return true
      if (value === '' || value === 'true') return element === target
      if (clickable(element)) return false
    }
    return false
  }

  // The move starts with the first motion of a held press, so that a quick second press still
  // reaches the page as a double press instead of going to the window manager's move.
  let pressed = false
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !inDragRegion(event.target)) return
    event.preventDefault()
    pressed = event.detail !== 2
    if (!pressed) bridge.invoke('plugin:window|internal_toggle_maximize', {}).catch(() => {})
  })
  document.addEventListener('mousemove', (event) => {
    if (!pressed) return
    pressed = false
    if (event.buttons & 1) bridge.invoke('plugin:window|start_dragging', {}).catch(() => {})
  })
  document.addEventListener('mouseup', () => {
    pressed = false
  })
})()
