import { beforeEach, describe, expect, it } from 'vitest'
import { useAppStore } from '@/stores/app'
import { pickThemeColor, resetStaleSettings } from '@/layout/components/settings'
import { freshPinia } from '../helpers/frameStores'

beforeEach(() => {
  localStorage.clear()
  document.body.removeAttribute('arco-theme')
  document.body.removeAttribute('style')
  freshPinia()
})

describe('settings store', () => {
  it('names no transition while transitions are off', () => {
    const app = useAppStore()
    expect(app.transitionName).toBe('fade')
    app.animateVisible = false
    expect(app.transitionName).toBe('')
  })

  it('writes the ten shades of the theme colour, dark ones in dark mode', async () => {
    const app = useAppStore()
    await app.setThemeColor('#18A058')
    const light = document.body.style.getPropertyValue('--primary-6')
    expect(light).toMatch(/^\d+,\d+,\d+$/)
    expect(document.body.style.getPropertyValue('--primary-10')).toMatch(/^\d+,\d+,\d+$/)

    await app.toggleTheme(true)
    expect(document.body.getAttribute('arco-theme')).toBe('dark')
    expect(document.body.style.getPropertyValue('--primary-1')).not.toBe(light)
    await app.toggleTheme(false)
    expect(document.body.hasAttribute('arco-theme')).toBe(false)
  })

  it('ignores an empty colour and keeps the palette variables for dark menus', () => {
    const app = useAppStore()
    app.setThemeColor('')
    expect(app.themeColor).toBe('#165DFF')
    expect(Object.keys(app.themeCSSVar)).toHaveLength(10)
  })

  it('survives a reload through local storage', async () => {
    useAppStore().layout = 'top'
    await new Promise((resolve) => setTimeout(resolve))
    freshPinia()
    expect(useAppStore().layout).toBe('top')
  })
})

describe('settings drawer rules', () => {
  it('replaces stored values that are no longer options by their defaults', () => {
    const stored = { layout: 'side', tab: 'custom2', animate: 'spin' }
    resetStaleSettings(stored)
    expect(stored).toEqual({ layout: 'left', tab: 'custom2', animate: 'fade' })
  })

  it.each([
    [{ hex: '#1a2b3c' }, '#1a2b3c'],
    [{ hex: '#18A058' }, '#18A058'],
    [{ hex: 'rgba(1,2,3,0.5)' }, null],
    [{}, null],
    [undefined, null],
  ])('picks %j as %j', (color, expected) => {
    expect(pickThemeColor(color)).toBe(expected)
  })
})
