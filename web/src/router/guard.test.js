import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'

vi.mock('@arco-design/web-vue', () => ({
  Message: { error: vi.fn(), clear: vi.fn() },
  Notification: { error: vi.fn() },
}))
const View = { render: () => null }
const backEndRoutes = vi.fn()
vi.mock('@/stores/route', () => ({
  clearLocalCaches: vi.fn(),
  useRouteStore: () => ({ asyncRoutes: [], generateRoutes: backEndRoutes }),
}))

import { Message } from '@arco-design/web-vue'
import { setupRouterGuard } from '@/router/guard'
import { setupCloud } from '@/cloud'
import { fnAnswer, installFakeServer } from '../../tests/helpers/fakeCloud'

function makeRouter() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/login', component: View },
      { path: '/403', component: View },
      { path: '/:pathMatch(.*)*', name: 'NotFound', component: View },
    ],
  })
  setupRouterGuard(router)
  return router
}

const loginInfo = {
  userInfo: { _id: 'u1', nickname: 'n', avatar: '' },
  companyInfo: { _id: 'c1', name: 'co', role: 'creator', role_ids: [], permissions: [] },
}

beforeEach(() => {
  localStorage.clear()
  vi.clearAllMocks()
  setActivePinia(createPinia())
  setupCloud()
  backEndRoutes.mockResolvedValue([
    { path: '/stock/index', name: 'StockIndex', component: View },
    { path: 'https://help.example.com', name: 'Help', component: View },
  ])
})

describe('navigation guard', () => {
  it.each([
    ['/stock/index', '/login', {}],
    ['/register', '/register', {}],
    ['/login', '/login', {}],
  ])('without a token %s ends at %s', async (target, path, query) => {
    const router = makeRouter()
    await router.push(target)
    expect(router.currentRoute.value.path).toBe(path)
    expect(router.currentRoute.value.query).toEqual(query)
  })

  it('loads user, company and routes once, then replays the navigation', async () => {
    localStorage.setItem('uni_id_token', 'tk')
    const calls = installFakeServer(() => fnAnswer({ code: 0, data: loginInfo }))
    const router = makeRouter()
    await router.push('/stock/index?tab=2')

    expect(router.currentRoute.value.name).toBe('StockIndex')
    expect(router.currentRoute.value.query).toEqual({ tab: '2' })
    expect(router.hasRoute('Help')).toBe(false)
    expect(localStorage.getItem('uni_company_id')).toBe('c1')

    await router.push('/403')
    expect(backEndRoutes).toHaveBeenCalledOnce()
    expect(calls).toHaveLength(1)
  })

  it('a failed load signs out locally and keeps the wanted path', async () => {
    localStorage.setItem('uni_id_token', 'tk')
    installFakeServer(() => fnAnswer({ code: 'uni-id-account-not-exists-in-current-app', message: '账号错误' }))
    const router = makeRouter()
    await router.push('/stock/index?tab=2')

    expect(router.currentRoute.value.fullPath).toBe('/login?redirect=/stock/index')
    expect(localStorage.getItem('uni_id_token')).toBeNull()
    expect(Message.error).toHaveBeenLastCalledWith('账号错误')
  })

  it('a window closed while it starts keeps the token the other windows share', async () => {
    localStorage.setItem('uni_id_token', 'tk')
    let cutShort
    installFakeServer(() => new Promise((resolve, reject) => (cutShort = () => reject(new Error('Network Error')))))
    const router = makeRouter()
    const started = router.push('/stock/index')
    await vi.waitFor(() => expect(cutShort).toBeDefined())
    window.dispatchEvent(new Event('pagehide'))
    cutShort()
    await started

    expect(localStorage.getItem('uni_id_token')).toBe('tk')
    expect(router.currentRoute.value.path).not.toBe('/login')
  })

  it('lost membership while loading keeps the sign-in and shows the 403 page', async () => {
    localStorage.setItem('uni_id_token', 'tk')
    localStorage.setItem('uni_company_id', 'gone')
    const calls = installFakeServer(({ body }) =>
      body.action === 'user/getUserLoginInfo'
        ? fnAnswer({ code: 0, data: loginInfo })
        : fnAnswer({ code: 'uni-id-company-member-failed' }),
    )
    backEndRoutes.mockImplementation(async () => {
      const { http } = await import('@/utils/request')
      await http.get('user/getUserRoutes')
      return []
    })
    const router = makeRouter()
    await router.push('/stock/index')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/403'))

    expect(localStorage.getItem('uni_id_token')).toBe('tk')
    expect(localStorage.getItem('uni_company_id')).toBeNull()
    expect(calls.filter((c) => c.body.action === 'user/getUserRoutes')).toHaveLength(1)
  })

  it('a signed-in user may open the login page', async () => {
    localStorage.setItem('uni_id_token', 'tk')
    const router = makeRouter()
    await router.push('/login')
    expect(router.currentRoute.value.path).toBe('/login')
    expect(localStorage.getItem('uni_id_token')).toBe('tk')
  })
})
