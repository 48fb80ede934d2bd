import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter, createWebHashHistory } from 'vue-router'
import ArcoVue from '@arco-design/web-vue'
import { defineComponent, h } from 'vue'
import ErrorPage from '@/views/result/error/components/ErrorPage.vue'
import Redirect from '@/views/redirect/index.vue'
import { emitRouteChange, useRouteListener } from '@/router/route-listener'
import { injectIconSprite, SPRITE_ID } from '@/icons'

function testRouter(routes = []) {
  return createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: { render: () => null } }, ...routes] })
}

describe('ErrorPage', () => {
  afterEach(() => vi.useRealTimers())

  const mountPage = (code) => mount(ErrorPage, { props: { code }, global: { plugins: [ArcoVue, testRouter()] } })

  it.each([
    [403, '您无权限访问页面'],
    [404, '当前页面不存在...'],
    [500, '当前页面不存在...'],
  ])('code %i says %s', (code, line) => {
    expect(mountPage(code).text()).toContain(line)
  })

  it('counts down to 0 and stays; leaving stops the timer', async () => {
    vi.useFakeTimers()
    const page = mountPage(404)
    expect(page.find('button').text()).toBe('5 返回首页')
    await vi.advanceTimersByTimeAsync(6000)
    expect(page.find('button').text()).toBe('0 返回首页')
    expect(vi.getTimerCount()).toBe(0)

    const left = mountPage(403)
    left.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('redirect view', () => {
  it('re-enters the path with its query, and the redirect entry leaves the history', async () => {
    const router = createRouter({
      history: createWebHashHistory(),
      routes: [
        { path: '/', component: { render: () => null } },
        { path: '/redirect/:path(.*)', component: Redirect },
        { path: '/sales/list', component: { render: () => null } },
      ],
    })
    await router.push('/')
    await router.push('/redirect/sales/list?x=1')
    mount(Redirect, { global: { plugins: [router] } })
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/sales/list?x=1')
    expect(router.options.history.state.back).toBe('/')
  })
})

describe('route-change hub', () => {
  it('replays the last route to a late listener unless told not to, and unsubscribes on unmount', () => {
    const to = { path: '/sales/list' }
    emitRouteChange(to, { path: '/' })
    const calls = []
    const Listener = defineComponent({
      props: { immediate: Boolean },
      setup(props) {
        useRouteListener().listenerRouteChange((event) => calls.push([props.immediate, event.to.path]), props.immediate)
        return () => null
      },
    })
    const eager = mount(Listener, { props: { immediate: true } })
    mount(Listener, { props: { immediate: false } })
    expect(calls).toEqual([[true, '/sales/list']])

    eager.unmount()
    emitRouteChange({ path: '/home' }, to)
    expect(calls).toEqual([
      [true, '/sales/list'],
      [false, '/home'],
    ])
  })
})

describe('icon sprite', () => {
  it('is injected once with its 70 symbols', () => {
    document.body.innerHTML = '<div id="app"></div>'
    const first = injectIconSprite()
    const second = injectIconSprite()
    expect(second).toBe(first)
    expect(document.querySelectorAll(`#${SPRITE_ID}`)).toHaveLength(1)
    expect(first.querySelectorAll('symbol')).toHaveLength(70)
    expect(first.querySelector('#icon-menu-home')).not.toBeNull()
  })
})
