import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

vi.mock('@arco-design/web-vue', () => ({
  Message: { error: vi.fn(), clear: vi.fn() },
  Notification: { error: vi.fn() },
}))
vi.mock('@/stores/route', () => ({
  clearLocalCaches: vi.fn(),
  useRouteStore: () => ({ asyncRoutes: [], generateRoutes: async () => [] }),
}))

import { clearLocalCaches } from '@/stores/route'
import { useUserStore } from '@/stores/user'
import { setupRouterGuard } from '@/router/guard'
import { keepLoadedRoutes } from '@/router/loaded-routes'
import { setupCloud } from '@/cloud'
import { http } from '@/utils/request'
import { fnAnswer, installFakeServer, objAnswer } from '../../tests/helpers/fakeCloud'

const loginInfo = (user, company) => ({
  userInfo: { _id: user, nickname: `name-${user}`, avatar: '' },
  companyInfo: { _id: company, name: `co-${company}`, role: 'user', role_ids: [], permissions: ['sales-orders-query'] },
})

// Back end of two users; each login answers a token naming the user.
function backEnd({ logoutFails = false } = {}) {
  return installFakeServer(({ url, body, headers }) => {
    if (url.endsWith('/obj/uni-id-co/login')) {
      const who = body.params[0].username
      return objAnswer({ uid: who, newToken: { token: `tk-${who}`, tokenExpired: Date.now() + 3600e3 } })
    }
    if (url.endsWith('/obj/uni-id-co/logout')) return logoutFails ? { status: 502, body: '' } : objAnswer({})
    const who = headers.get('token').slice(3)
    if (body.action === 'user/getUserLoginInfo') return fnAnswer({ code: 0, data: loginInfo(who, `${who}-home`) })
    if (body.action === 'sales/orders/listOrders') return fnAnswer({ code: 'uni-id-company-member-failed' })
    if (body.action === 'user/getUserCompany') return fnAnswer({ code: 0, data: loginInfo(who, body.data.companyId).companyInfo })
    return fnAnswer({ code: 'action-not-found' })
  })
}

const router = { replace: vi.fn(() => Promise.resolve()), beforeEach: vi.fn() }

beforeEach(() => {
  localStorage.clear()
  vi.clearAllMocks()
  setActivePinia(createPinia())
  setupCloud()
  setupRouterGuard(router)
})

describe('user store', () => {
  it('a new sign-in as another user forgets the earlier user, company and routes', async () => {
    backEnd()
    const store = useUserStore()
    await store.login({ username: 'alice', password: 'pw1' })
    await store.getInfo()
    const removeSales = vi.fn()
    keepLoadedRoutes([removeSales])
    expect(store.companyId).toBe('alice-home')
    expect(localStorage.getItem('uni_company_id')).toBe('alice-home')

    await store.login({ username: 'bob', password: 'pw1' })
    expect(store.userId).toBe('')
    expect(store.permissions).toEqual([])
    expect(localStorage.getItem('uni_company_id')).toBeNull()
    expect(removeSales).toHaveBeenCalledOnce()

    await store.getInfo()
    expect(store.userId).toBe('bob')
    expect(store.companyInfo.name).toBe('co-bob-home')
    expect(store.token).toBe('tk-bob')
  })

  it('reloads the login info only when needed', async () => {
    const calls = backEnd()
    const store = useUserStore()
    await store.login({ username: 'alice', password: 'pw1' })
    await store.getInfo()
    await store.getInfo()
    expect(calls.filter((c) => c.body.action === 'user/getUserLoginInfo')).toHaveLength(1)

    localStorage.setItem('uni_id_token_expired', String(Date.now() - 1))
    await store.getInfo()
    expect(calls.filter((c) => c.body.action === 'user/getUserLoginInfo')).toHaveLength(2)
  })

  it.each([
    ['the server confirms', false],
    ['the server is unreachable', true],
  ])('logout clears the local session when %s', async (_, logoutFails) => {
    backEnd({ logoutFails })
    const store = useUserStore()
    await store.login({ username: 'alice', password: 'pw1' })
    await store.getInfo()

    await expect(store.logout()).resolves.toBe(true)
    expect(store.token).toBe('')
    expect(localStorage.getItem('uni_id_token')).toBeNull()
    expect(localStorage.getItem('uni_company_id')).toBeNull()
    expect(store.userInfo._id).toBe('')
    expect(store.role).toBe('user')
    expect(clearLocalCaches).toHaveBeenCalled()
  })

  it('switchCompany stores the new company id before the page reloads', async () => {
    backEnd()
    const store = useUserStore()
    await store.login({ username: 'alice', password: 'pw1' })
    await store.getInfo()
    await store.switchCompany('second')
    expect(store.companyInfo.name).toBe('co-second')
    expect(localStorage.getItem('uni_company_id')).toBe('second')
    expect(clearLocalCaches).toHaveBeenCalled()
  })

  it('lost membership drops the stale company so the next load picks the default again', async () => {
    const calls = backEnd()
    const store = useUserStore()
    await store.login({ username: 'alice', password: 'pw1' })
    await store.getInfo()

    await expect(http.post('sales/orders/listOrders', {})).rejects.toThrow('当前账号非该商户成员，无权限访问')
    expect(router.replace).toHaveBeenCalledWith('/403')
    expect(store.companyId).toBe('')
    expect(store.permissions).toEqual([])
    expect(localStorage.getItem('uni_company_id')).toBeNull()
    expect(store.token).toBe('tk-alice')

    await store.getInfo()
    expect(calls.filter((c) => c.body.action === 'user/getUserLoginInfo')).toHaveLength(2)
    expect(store.companyId).toBe('alice-home')
  })

  it('a failed load leaves no role or rights and rethrows', async () => {
    installFakeServer(() => fnAnswer({ code: 'uni-id-account-not-exists-in-current-app', message: 'x' }))
    localStorage.setItem('uni_id_token', 'tk-x')
    const store = useUserStore()
    store.companyInfo = loginInfo('x', 'c').companyInfo
    await expect(store.getInfo()).rejects.toThrow()
    expect(store.companyInfo).toEqual({ _id: '', name: '' })
    expect(store.permissions).toEqual([])
  })
})
