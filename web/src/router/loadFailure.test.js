// A page whose code fails to load: the user is told, stays where he was, and can try again or
// reload the program at the page he asked for. Other navigation errors are not this dialog's.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'

vi.mock('@arco-design/web-vue', () => ({ Modal: { confirm: vi.fn() } }))
vi.mock('./route-listener', () => ({ emitRouteChange: vi.fn() }))
import { Modal } from '@arco-design/web-vue'
import { emitRouteChange } from './route-listener'
import { setupLoadFailure } from './loadFailure'

const View = { render: () => null }
const chunkLost = () => new TypeError('Failed to fetch dynamically imported module: http://127.0.0.1/static/js/ordersList-x1.js')

let loadList
let reload
let router
beforeEach(async () => {
  vi.clearAllMocks()
  loadList = vi.fn()
  reload = vi.fn()
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/report', component: View },
      { path: '/orders', component: () => loadList() },
      { path: '/broken', component: View, beforeEnter: () => Promise.reject(new Error('guard fault')) },
    ],
  })
  setupLoadFailure(router, { reload })
  await router.push('/report')
})

const asked = () => Modal.confirm.mock.calls.at(-1)[0]

describe('a page that fails to load', () => {
  it('says so once, keeps the old page, and a retry arrives when the code comes', async () => {
    loadList.mockRejectedValue(chunkLost())
    await expect(router.push('/orders?storeId=s1')).rejects.toThrow('dynamically imported module')
    await expect(router.push('/orders?storeId=s1')).rejects.toThrow()
    expect(router.currentRoute.value.fullPath).toBe('/report')
    // The menu and the breadcrumb are told where the user still is.
    expect(emitRouteChange).toHaveBeenLastCalledWith(expect.objectContaining({ fullPath: '/report' }), expect.objectContaining({ path: '/orders' }))
    expect(Modal.confirm).toHaveBeenCalledTimes(1)
    expect(asked()).toMatchObject({ title: '页面加载失败', okText: '重试', cancelText: '刷新页面', maskClosable: false, escToClose: false })

    loadList.mockResolvedValue({ default: View })
    asked().onOk()
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe('/orders?storeId=s1'))
    expect(reload).not.toHaveBeenCalled()
  })

  it('asks again when the retry fails too', async () => {
    loadList.mockRejectedValue(chunkLost())
    await router.push('/orders').catch(() => {})
    asked().onOk()
    await vi.waitFor(() => expect(Modal.confirm).toHaveBeenCalledTimes(2))
    expect(router.currentRoute.value.fullPath).toBe('/report')
  })

  it('reloads the program at the page asked for', async () => {
    loadList.mockRejectedValue(chunkLost())
    await router.push('/orders?storeId=s1').catch(() => {})
    asked().onCancel()
    expect(reload).toHaveBeenCalledTimes(1)
    expect(window.location.pathname + window.location.search).toBe('/orders?storeId=s1')
  })

  it('leaves other navigation errors alone', async () => {
    await router.push('/broken').catch(() => {})
    expect(Modal.confirm).not.toHaveBeenCalled()
    expect(emitRouteChange).not.toHaveBeenCalled()
  })
})
