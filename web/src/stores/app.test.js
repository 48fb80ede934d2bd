import { describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { generate, getRgbStr } from '@arco-design/color'

const generated = (color, dark) => generate(color, { list: true, dark }).map((shade) => getRgbStr(shade))
const DEFAULT_BLUE = '#165DFF'
const RED = '#F53F3F'

// A fresh copy of the store's module each time: the palette generator it loads is kept per module.
async function freshAppStore() {
  vi.resetModules()
  const module = await import('./app')
  setActivePinia(createPinia())
  return { ...module, app: module.useAppStore() }
}

describe('theme palettes', () => {
  it.each([
    [DEFAULT_BLUE, false],
    [DEFAULT_BLUE, true],
    ['#165dff', false],
    [RED, false],
    [RED, true],
  ])('%s (dark: %s) has the library generator\'s shades', async (color, dark) => {
    const { loadPalette } = await freshAppStore()
    expect(await loadPalette(color, dark)).toEqual(generated(color, dark))
  })

  it('a caller changing the returned shades does not change the next answer', async () => {
    const { loadPalette } = await freshAppStore()
    ;(await loadPalette(DEFAULT_BLUE, false)).fill('0,0,0')
    expect(await loadPalette(DEFAULT_BLUE, false)).toEqual(generated(DEFAULT_BLUE, false))
  })
})

describe('theme colour', () => {
  const shown = () => document.body.style.getPropertyValue('--primary-6')

  it('the colour chosen last is shown, though an earlier one\'s palette arrives after it', async () => {
    const { app } = await freshAppStore()
    const red = app.setThemeColor(RED)
    await app.setThemeColor(DEFAULT_BLUE)
    await red
    expect(shown()).toBe(generated(DEFAULT_BLUE, false)[5])
    await app.setThemeColor(RED)
    expect(shown()).toBe(generated(RED, false)[5])
  })

  it('the dark menu\'s shades follow a colour whose palette loads later', async () => {
    const { app } = await freshAppStore()
    expect(app.themeCSSVar['--primary-6']).toBe(generated(DEFAULT_BLUE, true)[5])
    app.themeColor = RED
    await vi.waitFor(() => expect(app.themeCSSVar?.['--primary-6']).toBe(generated(RED, true)[5]))
  })
})
