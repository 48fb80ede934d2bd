import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AxiosError } from 'axios'

vi.mock('@arco-design/web-vue', () => ({
  Message: { error: vi.fn(), clear: vi.fn() },
  Notification: { error: vi.fn() },
}))

import { Message, Notification } from '@arco-design/web-vue'
import { http } from '@/utils/request'
import { bindNavigation } from '@/utils/request/navigation'
import { setupCloud } from '@/cloud'
import { fnAnswer, installFakeServer } from '../../../tests/helpers/fakeCloud'

const router = { replace: vi.fn(() => Promise.resolve()) }
const onCompanyLost = vi.fn()

beforeEach(() => {
  localStorage.clear()
  vi.clearAllMocks()
  setupCloud()
  bindNavigation(router, { onCompanyLost })
})

afterEach(() => vi.useRealTimers())

describe('cloud call envelope', () => {
  it('sends action, payload and the stored company id, with the token header', async () => {
    localStorage.setItem('uni_id_token', 'tk-1')
    localStorage.setItem('uni_company_id', 'c-9')
    const calls = installFakeServer(() => fnAnswer({ code: 0, message: '', data: { ok: 1 } }))

    const answer = await http.post('sales/orders/saveOrders', { data: [1], ordersId: 'o1' })

    expect(answer).toEqual({ code: 0, message: '', data: { ok: 1 } })
    expect(calls[0].url).toBe('http://127.0.0.1:5180/fn/pelor-app')
    expect(calls[0].headers.get('token')).toBe('tk-1')
    expect(calls[0].body).toMatchObject({
      action: 'sales/orders/saveOrders',
      data: { data: [1], ordersId: 'o1' },
      companyId: 'c-9',
      clientInfo: { appId: expect.any(String), deviceId: expect.stringMatching(/^\d{20}$/) },
    })
  })

  it.each([
    ['get with a query', () => http.get('a/b/c', { x: 1 }), { x: 1 }, 'pelor-app'],
    ['get without a query', () => http.get('a/b/c'), {}, 'pelor-app'],
    ['another function', () => http.post('dynamic/getRowDatas', { row: 1 }, { target: 'pelor-common' }), { row: 1 }, 'pelor-common'],
  ])('%s', async (_, send, data, fn) => {
    const calls = installFakeServer(() => fnAnswer({ code: 0 }))
    await send()
    expect(calls[0].url).toMatch(new RegExp(`/fn/${fn}$`))
    expect(calls[0].body.data).toEqual(data)
    expect(calls[0].body.companyId).toBeNull()
  })
})

describe('response interceptor', () => {
  it('shows nothing for inner code 0', async () => {
    installFakeServer(() => fnAnswer({ code: 0, data: [] }))
    await expect(http.post('x/y/z')).resolves.toMatchObject({ code: 0 })
    expect(Message.error).not.toHaveBeenCalled()
    expect(Notification.error).not.toHaveBeenCalled()
  })

  it.each([
    ['a known code', 'uni-id-password-error', '密码不对哦', 'message', '密码错误, 请重新输入'],
    ['15 characters', 'x-unknown', '一二三四五六七八九十一二三四五', 'message', '一二三四五六七八九十一二三四五'],
    ['16 characters', 'x-unknown', '一二三四五六七八九十一二三四五六', 'notification', '一二三四五六七八九十一二三四五六'],
    ['no message', 'x-unknown', undefined, 'message', '发生异常'],
  ])('%s: shows the text once and the caller gets the server text', async (_, code, message, how, shown) => {
    installFakeServer(() => fnAnswer({ code, message }))
    const failure = http.post('x/y/z').catch((error) => error)
    const error = await failure
    expect(error).toBeInstanceOf(Error)
    expect(error.code).toBe(code)
    expect(error.message).toBe(message ?? '')
    if (how === 'message') {
      expect(Message.error).toHaveBeenCalledExactlyOnceWith(shown)
      expect(Notification.error).not.toHaveBeenCalled()
    } else {
      expect(Notification.error).toHaveBeenCalledExactlyOnceWith(expect.objectContaining({ content: shown }))
      expect(Message.error).not.toHaveBeenCalled()
    }
  })

  it('reads errCode/errMsg of cloud objects', async () => {
    installFakeServer(() => ({ body: { success: true, data: { errCode: 'uni-id-password-error', errMsg: '密码错误' } } }))
    const { uniCloud } = await import('@/cloud')
    const error = await uniCloud.importObject('uni-id-co').login({ username: 'a', password: 'b' }).catch((e) => e)
    expect(error).toMatchObject({ code: 'uni-id-password-error', message: '密码错误' })
    expect(Message.error).toHaveBeenCalledExactlyOnceWith('密码错误, 请重新输入')
  })

  it.each(['uni-id-token-expired', 'uni-id-check-token-failed', 401])('code %s sends the user to /login', async (code) => {
    installFakeServer(() => fnAnswer({ code, message: 'x' }))
    await expect(http.post('x/y/z')).rejects.toThrow('Token失效, 请重新登录')
    expect(router.replace).toHaveBeenCalledWith('/login')
    expect(Message.error).not.toHaveBeenCalled()
  })

  it('lost membership drops the company and opens /403', async () => {
    installFakeServer(() => fnAnswer({ code: 'uni-id-company-member-failed' }))
    await expect(http.post('x/y/z')).rejects.toThrow('当前账号非该商户成员，无权限访问')
    expect(onCompanyLost).toHaveBeenCalledOnce()
    expect(router.replace).toHaveBeenCalledWith('/403')
  })

  it.each([
    [401, '未授权，请重新登录(401)'],
    [504, '网络超时(504)'],
    [418, '系统异常, 请检查网络或联系管理员！'],
  ])('HTTP %i shows its status text and rejects', async (status, text) => {
    installFakeServer(() => ({ status, body: { success: false, error: { code: 'x', message: 'y' } } }))
    await expect(http.post('x/y/z')).rejects.toBeInstanceOf(AxiosError)
    expect(Message.clear).toHaveBeenCalled()
    expect(Message.error).toHaveBeenCalledExactlyOnceWith(text)
    expect(router.replace).not.toHaveBeenCalled()
  })

  it('a request without answer after 30 s fails with the network text', async () => {
    vi.useFakeTimers()
    installFakeServer(
      (_, config) =>
        new Promise((_, reject) =>
          setTimeout(() => reject(new AxiosError('timeout', 'ECONNABORTED', config)), config.timeout),
        ),
    )
    const failure = http.post('x/y/z').catch((error) => error)
    await vi.advanceTimersByTimeAsync(29999)
    expect(Message.error).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(await failure).toBeInstanceOf(AxiosError)
    expect(Message.error).toHaveBeenCalledExactlyOnceWith('系统异常, 请检查网络或联系管理员！')
  })
})
