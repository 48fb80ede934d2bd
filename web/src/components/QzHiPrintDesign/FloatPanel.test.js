import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import FloatPanel from './FloatPanel.vue'

const open = () => mount(FloatPanel, { props: { name: 'settings', title: '属性设置', place: { right: 16, top: 16 } }, attachTo: document.body })

beforeEach(() => {
  localStorage.clear()
  vi.useFakeTimers()
})
afterEach(() => vi.useRealTimers())

describe('designer floating panel', () => {
  it('is where and as folded as it was left, the next time it opens', async () => {
    const first = open()
    await first.find('.float-panel__fold').trigger('click')
    expect(first.find('.float-panel__body').isVisible()).toBe(false)
    expect(first.find('.float-panel__fold').text()).toBe('+')
    await first.find('.float-panel__head').trigger('pointerdown', { clientX: 100, clientY: 20 })
    window.dispatchEvent(new MouseEvent('pointermove', { clientX: 400, clientY: 220 }))
    window.dispatchEvent(new MouseEvent('pointerup'))
    await first.vm.$nextTick()
    expect(first.attributes('style')).toContain('z-index: 2000')
    const moved = JSON.parse(localStorage.getItem('hiprint_panel_pos_settings'))
    expect(moved).toEqual({ left: 300, top: 200 })
    expect(localStorage.getItem('hiprint_panel_collapsed_settings')).toBe('true')
    first.unmount()

    const again = open()
    // Applied once the designer has laid itself out.
    expect(again.attributes('style')).toContain('right: 16px')
    await vi.advanceTimersByTimeAsync(200)
    expect(again.attributes('style')).toMatch(/left: 300px/)
    expect(again.attributes('style')).toMatch(/top: 200px/)
    expect(again.find('.float-panel__fold').text()).toBe('+')
  })

  it('a remembered place that cannot be read is ignored', async () => {
    localStorage.setItem('hiprint_panel_pos_settings', '{"left":"x"')
    const panel = open()
    await vi.advanceTimersByTimeAsync(200)
    expect(panel.attributes('style')).toContain('right: 16px')
  })
})
