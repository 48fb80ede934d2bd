import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import '../helpers/arcoDom'
import { h } from 'vue'
import ArcoVue, { Menu } from '@arco-design/web-vue'
import MenuItem from '@/layout/components/AppMenu/MenuItem.vue'
import { entryLook, entryPath, findTopRoute, topEntryTarget, visibleRoutes } from '@/layout/hooks/menu'

vi.mock('@/utils/desktop', () => ({ openExternal: vi.fn() }))

const route = (path, meta = {}, children) => ({ path, meta: { hidden: false, title: path, ...meta }, children })

function renderMenu(item) {
  const wrapper = mount({ render: () => h(Menu, { mode: 'vertical' }, () => h(MenuItem, { item })) }, { global: { plugins: [ArcoVue] } })
  return {
    subMenus: wrapper.findAll('.arco-menu-inline-header').map((node) => node.text()),
    items: wrapper.findAll('.arco-menu-item').map((node) => node.text()),
  }
}

describe('menu entries', () => {
  it('shows a parent with one visible child as that child', () => {
    const tree = route('/', { title: '首页目录', icon: 'icon-home' }, [route('/home', { title: '首页' }), route('/hidden', { hidden: true })])
    expect(renderMenu(tree)).toEqual({ subMenus: [], items: ['首页'] })
  })

  it('keeps the sub-menu when the parent insists or has two visible children', () => {
    const insisting = route('/sales', { title: '销售', alwaysShow: true }, [route('/sales/list', { title: '销售单' })])
    expect(renderMenu(insisting).subMenus).toEqual(['销售'])
    const two = route('/sales', { title: '销售' }, [route('/sales/a'), route('/sales/b')])
    expect(renderMenu(two).subMenus).toEqual(['销售'])
  })

  it.each([
    ['hidden true', { hidden: true }],
    ['hidden absent', { hidden: undefined }],
  ])('leaves out a route with %s', (_, meta) => {
    expect(renderMenu(route('/x', meta))).toEqual({ subMenus: [], items: [] })
  })
})

describe('menu rules', () => {
  const tree = [
    route('/', {}, [route('/home')]),
    route('/sales', {}, [route('/sales/list'), route('/sales/detail/:id', { hidden: true })]),
    { path: '/login', meta: { hidden: true } },
    { path: '/other', meta: {} },
  ]

  it('lists only routes marked visible', () => {
    expect(visibleRoutes(tree).map((r) => r.path)).toEqual(['/', '/sales'])
  })

  it.each([
    ['/sales/list', '/sales'],
    ['/home', '/'],
    ['/sales', '/sales'],
    ['/sales/detail/:id', null],
    ['/nowhere', null],
  ])('finds the top route of %s', (path, top) => {
    expect(findTopRoute(tree, path)?.path ?? null).toBe(top)
  })

  it('borrows the look of the first child when a top route has none', () => {
    const bare = { path: '/', meta: { hidden: false }, children: [{ path: '/home', meta: { title: '首页', svgIcon: 'menu-home' } }] }
    expect(entryLook(bare)).toEqual({ title: '首页', svgIcon: 'menu-home', icon: undefined })
  })
})

describe('entryPath', () => {
  it.each([
    [{ path: '/', redirect: '/home', children: [] }, '/home'],
    [{ path: '/sales', children: [{ path: '/sales/new', meta: { hidden: true } }, { path: '/sales/list', meta: { hidden: false } }] }, '/sales/list'],
    [{ path: '/empty' }, '/empty'],
  ])('%#: leads to %s', (route, path) => {
    expect(entryPath(route)).toBe(path)
  })
})

describe('mix layout top entries', () => {
  it.each([
    // Its own path even when it has children: the route's redirect takes it on from there.
    [{ path: '/sales', redirect: '/sales/list', children: [{ path: '/sales/create', meta: { hidden: false } }] }, '/sales'],
    [{ path: '/stock', children: [{ path: '/stock/index', meta: { hidden: false } }] }, '/stock'],
    [{ path: '/report', redirect: 'noRedirect', children: [] }, null],
    [undefined, null],
  ])('%#: navigates to %s', (route, target) => {
    expect(topEntryTarget(route)).toBe(target)
  })
})
