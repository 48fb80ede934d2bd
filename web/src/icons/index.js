import { ICON_SYMBOLS } from './symbols'

export const SPRITE_ID = '__svg__icons__dom__'
const SVG_NS = 'http://www.w3.org/2000/svg'

function symbolMarkup([name, body]) {
  return `<symbol id="icon-${name}" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">${body}</symbol>`
}

function insertSprite() {
  let sprite = document.getElementById(SPRITE_ID)
  if (!sprite) {
    sprite = document.createElementNS(SVG_NS, 'svg')
    sprite.id = SPRITE_ID
    sprite.setAttribute('xmlns', SVG_NS)
    sprite.setAttribute('xmlns:xlink', 'http://www.w3.org/1999/xlink')
    sprite.setAttribute('style', 'position: absolute; width: 0; height: 0')
    sprite.setAttribute('aria-hidden', 'true')
  }
  sprite.innerHTML = Object.entries(ICON_SYMBOLS).map(symbolMarkup).join('')
  if (!sprite.parentNode) document.body.insertBefore(sprite, document.body.lastChild)
  return sprite
}

/** Puts the icon sprite into the page once the document has loaded; a second call reuses it. */
export function injectIconSprite() {
  if (document.readyState === 'complete') return insertSprite()
  window.addEventListener('load', insertSprite, { once: true })
  return null
}

export const ICON_NAMES = Object.keys(ICON_SYMBOLS)
