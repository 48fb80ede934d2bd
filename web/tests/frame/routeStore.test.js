import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { freshPinia } from '../helpers/frameStores'

const granted = new Set()
vi.mock('@/permission', () => ({
  hasPermission: (codes) => {
    if (Array.isArray(codes)) return codes.some((code) => granted.has(code))
    return !codes || granted.has(codes)
  },
}))
vi.mock('@/api/user', () => ({ getUserRoutes: vi.fn() }))
const homeView = { name: 'HomeView' }
vi.mock('@/views/home/index.vue', () => ({ default: homeView }))
const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:p(.*)*', component: {} }] })

const { getUserRoutes } = await import('@/api/user')
const { useRouteStore, clearLocalCaches } = await import('@/stores/route')
const { useTabsStore } = await import('@/stores/tabs')
const { Layout, ParentView, MissingView } = await import('@/router/views')

const TREE = [
  {
    path: '/stock',
    component: 'Layout',
    permission: 'stock-manage',
    hidden: false,
    title: '库存',
    children: [{ path: '/stock/index', name: 'StockIndex', component: 'stock/index', permission: 'stock-query', hidden: false }],
  },
  {
    path: '/sales',
    component: 'Layout',
    sort: 2,
    permission: 'sales-manage',
    hidden: false,
    title: '销售',
    children: [
      { path: '/sales/orders', component: 'ParentView', sort: 3, children: [] },
      { path: '/sales/report', name: 'SalesReport', component: 'home/index', sort: 1, permission: 'sales-report' },
      { path: '/sales/secret', name: 'SalesSecret', component: 'no/such/view', permission: 'sales-secret' },
    ],
  },
  { path: '/goods', component: 'Layout', title: '商品' },
]

beforeEach(() => {
  freshPinia(router)
  granted.clear()
  localStorage.clear()
  sessionStorage.clear()
  getUserRoutes.mockReset()
})

describe('generateRoutes', () => {
  it('keeps what the user may open, sorted, named and resolved', async () => {
    ;['sales-manage', 'sales-report'].forEach((code) => granted.add(code))
    getUserRoutes.mockResolvedValue({ code: 0, data: TREE })
    const store = useRouteStore()

    const routes = await store.generateRoutes()

    // "/goods" has no sort (0), "/sales" has 2; "/stock" lacks its permission.
    expect(routes.map((r) => r.path)).toEqual(['/goods', '/sales'])
    const sales = routes[1]
    expect(sales.children.map((r) => r.path)).toEqual(['/sales/report', '/sales/orders'])
    expect(sales.component).toBe(Layout)
    expect(sales.children[1]).toMatchObject({ name: 'SalesOrders', component: ParentView })
    expect((await sales.children[0].component()).default).toBe(homeView)
    expect(sales.meta).toMatchObject({ hidden: false, title: '销售' })
    expect(store.asyncRoutes.map((r) => r.path)).toEqual(['/goods', '/sales'])
    expect(store.routes.at(-1).path).toBe('/sales')
    expect(store.routes[0].path).toBe('/redirect')
    // The router gets its own copy.
    expect(routes[0]).not.toBe(store.asyncRoutes[0])
  })

  it('gives a view that is not built yet the placeholder view', async () => {
    granted.add('sales-manage').add('sales-secret')
    getUserRoutes.mockResolvedValue({ code: 0, data: TREE })
    const routes = await useRouteStore().generateRoutes()
    const secret = routes.at(-1).children.find((r) => r.name === 'SalesSecret')
    expect(await secret.component()).toBe(await MissingView())
  })

  it.each([
    ['a failed request', () => Promise.reject(new Error('系统异常'))],
    ['a malformed tree', () => Promise.resolve({ code: 0, data: { path: '/x' } })],
  ])('passes on %s and keeps the routes it had', async (_, answer) => {
    granted.add('sales-manage')
    getUserRoutes.mockResolvedValueOnce({ code: 0, data: TREE })
    const store = useRouteStore()
    await store.generateRoutes()
    const before = store.asyncRoutes

    getUserRoutes.mockImplementationOnce(answer)
    await expect(store.generateRoutes()).rejects.toThrow()
    expect(store.asyncRoutes).toBe(before)
  })

  it('maps an answer without data to no routes', async () => {
    getUserRoutes.mockResolvedValue({ code: 0 })
    expect(await useRouteStore().generateRoutes()).toEqual([])
  })
})

describe('clearLocalCaches', () => {
  it('forgets the local company caches and keeps the open tabs of the window', () => {
    const tabs = useTabsStore()
    tabs.tabList = [{ path: '/stock/index', fullPath: '/stock/index', name: 'StockIndex', meta: {} }]
    tabs.cacheList = ['StockIndex']
    for (const key of ['setting', 'printer', 'dict', 'route', 'tabs', 'user']) localStorage.setItem(key, '{}')
    sessionStorage.setItem('tabs', '{"tabList":[{"path":"/stock/index"}]}')

    clearLocalCaches()

    const cleared = ['setting', 'printer', 'dict', 'route', 'tabs'].map((key) => localStorage.getItem(key))
    expect(cleared).toEqual([null, null, null, null, null])
    expect(localStorage.getItem('user')).toBe('{}')
    expect(tabs.tabList.map((t) => t.path)).toEqual(['/stock/index'])
    expect(tabs.cacheList).toEqual(['StockIndex'])
    expect(sessionStorage.getItem('tabs')).toContain('/stock/index')
  })
})
