import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import '../helpers/arcoDom'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { createMemoryHistory, createRouter } from 'vue-router'
import { freshPinia } from '../helpers/frameStores'
import { useDevice } from '@/layout/hooks/useDevice'
import HeaderRight from '@/layout/components/HeaderRight/index.vue'

async function resizeTo(width) {
  window.innerWidth = width
  window.dispatchEvent(new Event('resize'))
  await nextTick()
}

function mountHeader() {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:p(.*)*', component: {} }] })
  const pinia = freshPinia(router)
  return mount(HeaderRight, {
    global: {
      plugins: [pinia, router, ArcoVue, ArcoVueIcon],
      stubs: { CompNav: true, ThemeButton: true, WindowButtons: true, SettingDrawer: true },
    },
  })
}

afterEach(() => vi.restoreAllMocks())

describe('frame widths', () => {
  it.each([
    [767, { isDesktop: false, isMediumUp: false }],
    [768, { isDesktop: false, isMediumUp: true }],
    [769, { isDesktop: true, isMediumUp: true }],
  ])('at %i px the layout and the header agree on %o', async (width, expected) => {
    await resizeTo(width)
    const { isDesktop, isMediumUp } = useDevice()
    expect({ isDesktop: isDesktop.value, isMediumUp: isMediumUp.value }).toEqual(expected)
  })

  it('shows the full-screen button from 768 px and adds no media-query listener as the width changes', async () => {
    await resizeTo(1200)
    const matchMedia = vi.spyOn(window, 'matchMedia')
    const wrapper = mountHeader()
    const hasFullscreen = () => wrapper.find('.arco-icon-fullscreen').exists()
    expect(hasFullscreen()).toBe(true)
    const queriesAtMount = matchMedia.mock.calls.length
    for (const width of [700, 1200, 767, 768, 900]) await resizeTo(width)
    expect(hasFullscreen()).toBe(true)
    await resizeTo(767)
    expect(hasFullscreen()).toBe(false)
    expect(matchMedia).toHaveBeenCalledTimes(queriesAtMount)
    wrapper.unmount()
  })
})
