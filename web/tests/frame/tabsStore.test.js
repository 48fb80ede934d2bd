import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { freshPinia } from '../helpers/frameStores'

vi.mock('@/permission', () => ({ hasPermission: () => true }))
vi.mock('@/api/user', () => ({ getUserRoutes: vi.fn() }))
const page = { render: () => null }
const router = createRouter({
  history: createMemoryHistory(),
  routes: [
    { path: '/', redirect: '/home' },
    { path: '/home', name: 'HomeIndex', component: page, meta: { title: '首页', affix: true } },
    { path: '/sales/list', name: 'SalesList', component: page, meta: { title: '销售单', keepAlive: true } },
    { path: '/sales/create', name: 'SalesCreate', component: page, meta: { title: '开单', keepAlive: true } },
    { path: '/stock/index', name: 'StockIndex', component: page, meta: { title: '库存' } },
    { path: '/picker', name: 'Picker', component: page, meta: { title: '选择', keepAlive: true, showInTabs: false } },
  ],
})
const { useTabsStore } = await import('@/stores/tabs')

async function open(store, location) {
  await router.push(location)
  const route = router.currentRoute.value
  store.addTabItem(route)
  store.addCacheItem(route)
}

const paths = (store) => store.tabList.map((tab) => tab.path)

let tabs
beforeEach(async () => {
  freshPinia(router)
  sessionStorage.clear()
  tabs = useTabsStore()
  tabs.init()
  await router.replace('/home')
})

describe('tabs store', () => {
  it('starts with the home tab only', () => {
    expect(paths(tabs)).toEqual(['/home'])
  })

  it('replaces the tab of a page opened again with another query', async () => {
    await open(tabs, '/sales/list?a=1')
    await open(tabs, '/sales/list?a=2')
    expect(paths(tabs)).toEqual(['/home', '/sales/list'])
    expect(tabs.tabList[1].fullPath).toBe('/sales/list?a=2')
  })

  it('caches a keep-alive page that shows no tab', async () => {
    await open(tabs, '/picker')
    expect(paths(tabs)).toEqual(['/home'])
    expect(tabs.cacheList).toEqual(['Picker'])
  })

  it('moves to the last tab when the active one closes', async () => {
    await open(tabs, '/sales/list')
    await open(tabs, '/stock/index')
    await open(tabs, '/sales/create')
    await router.push('/sales/list')
    tabs.closeCurrent('/sales/list')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/sales/create'))
    expect(paths(tabs)).toEqual(['/home', '/stock/index', '/sales/create'])
    expect(tabs.cacheList).toEqual(['SalesCreate'])
  })

  it('never closes the home tab', async () => {
    await open(tabs, '/sales/list')
    tabs.closeCurrent('/home')
    tabs.closeOther('/sales/list')
    expect(paths(tabs)).toEqual(['/home', '/sales/list'])

    tabs.closeAll()
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/home'))
    expect(paths(tabs)).toEqual(['/home'])
    expect(tabs.cacheList).toEqual([])
  })

  it('closes the tabs right of one, and a page by its name with its cache', async () => {
    await open(tabs, '/sales/list')
    await open(tabs, '/sales/create')
    await open(tabs, '/stock/index')
    tabs.closeRight('/sales/create')
    expect(paths(tabs)).toEqual(['/home', '/sales/list', '/sales/create'])
    tabs.closeRight('/not/open')
    expect(paths(tabs)).toHaveLength(3)

    tabs.closePage('SalesCreate')
    expect(paths(tabs)).toEqual(['/home', '/sales/list'])
    expect(tabs.cacheList).toEqual(['SalesList'])
  })

  it('retitles the current tab only', async () => {
    await open(tabs, '/sales/list?id=1')
    expect(tabs.setTabTitle('')).toBe(false)
    expect(tabs.setTabTitle('编辑销售单')).toBe(true)
    expect(tabs.tabList[1].meta.title).toBe('编辑销售单')
  })

  it('reloads the current page by dropping and restoring its cache entry', async () => {
    await open(tabs, '/sales/list')
    tabs.reloadPage()
    expect(tabs.reloadFlag).toBe(false)
    expect(tabs.cacheList).toEqual([])
    await vi.waitFor(() => expect(tabs.reloadFlag).toBe(true))
    expect(tabs.cacheList).toEqual(['SalesList'])
  })

  it('keeps its tabs in session storage', async () => {
    await open(tabs, '/sales/list')
    await vi.waitFor(() =>
      expect(JSON.parse(sessionStorage.getItem('tabs')).tabList.map((t) => t.path)).toEqual(['/home', '/sales/list']),
    )
  })
})
