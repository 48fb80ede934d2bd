import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { emitRouteChange } from '@/router/route-listener'
import { useTopRoute } from '@/layout/hooks/useTopRoute'

const route = (path, children) => ({ path, meta: { hidden: false }, children })
const routeStore = { routes: [route('/sales', [route('/sales/list')]), route('/stock', [route('/stock/index')])] }
vi.mock('@/stores/route', () => ({ useRouteStore: () => routeStore }))

const page = (path, meta = {}) => ({ path, meta })

function mountTopRoute() {
  const onChange = vi.fn()
  let topRoute
  const wrapper = mount({
    setup() {
      topRoute = useTopRoute(onChange)
      return () => null
    },
  })
  return { wrapper, onChange, topPath: () => topRoute.value?.path ?? null }
}

describe('useTopRoute', () => {
  it('follows navigations, preferring the page it names as its menu entry', () => {
    const { wrapper, onChange, topPath } = mountTopRoute()

    emitRouteChange(page('/sales/list'))
    expect(topPath()).toBe('/sales')

    emitRouteChange(page('/stock/orders/detail/7', { activeMenu: '/stock/index' }))
    expect(topPath()).toBe('/stock')

    emitRouteChange(page('/user/account'))
    expect(topPath()).toBe(null)
    expect(onChange.mock.calls.map(([top]) => top?.path ?? null)).toEqual(['/sales', '/stock', null])
    wrapper.unmount()
  })

  it('starts from the page already shown and stops listening once unmounted', () => {
    emitRouteChange(page('/stock/index'))
    const { wrapper, onChange, topPath } = mountTopRoute()
    expect(topPath()).toBe('/stock')

    wrapper.unmount()
    emitRouteChange(page('/sales/list'))
    expect(topPath()).toBe('/stock')
    expect(onChange).toHaveBeenCalledTimes(1)
  })
})
