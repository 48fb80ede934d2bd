import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'

vi.mock('@arco-design/web-vue', () => ({
  Message: { error: vi.fn(), clear: vi.fn(), success: vi.fn(), warning: vi.fn() },
  Notification: { error: vi.fn() },
}))
vi.mock('@/stores/route', () => ({ clearLocalCaches: () => {}, useRouteStore: () => ({ asyncRoutes: [] }) }))

import { setupCloud } from '@/cloud'
import { buildCredentials, captchaAfterLoginError, locationAfterLogin } from './credentials'
import { useQrLogin } from './useQrLogin'
import { fnAnswer, installFakeServer } from '../../../tests/helpers/fakeCloud'

describe('login credentials', () => {
  it.each([
    ['13800000000', { mobile: '13800000000' }],
    [' a@b.c ', { email: 'a@b.c' }],
    ['23800000000', { username: '23800000000' }],
    ['1380000000x', { username: '1380000000x' }],
    ['138000000001', { username: '138000000001' }],
    [' demo ', { username: 'demo' }],
  ])('%j is sent as %j', (account, expected) => {
    expect(buildCredentials({ username: account, password: 'pw1', captcha: '' })).toEqual({
      password: 'pw1',
      captcha: '',
      ...expected,
    })
  })

  it.each([
    [{ redirect: '/sales/orders/ordersList', t: '1' }, { path: '/sales/orders/ordersList', query: { t: '1' } }],
    [{ t: '1' }, { path: '/', query: { t: '1' } }],
    [{}, { path: '/', query: {} }],
  ])('after sign-in with query %j opens %j', (query, location) => {
    expect(locationAfterLogin(query)).toEqual(location)
  })

  it.each([
    ['uni-id-captcha-required', { show: true, renew: false }],
    ['uni-captcha-verify-fail', { show: true, renew: true }],
    [10104, { show: true, renew: true }],
    ['uni-id-password-error', { show: false, renew: true }],
    ['uni-id-account-not-exists', null],
  ])('a failed sign-in with %j changes the captcha row by %j', (code, step) => {
    expect(captchaAfterLoginError(code)).toEqual(step)
  })
})

describe('QR sign-in', () => {
  let onToken
  let host

  function startWith(scanAnswers) {
    const answers = [...scanAnswers]
    const calls = installFakeServer(({ body }) =>
      body.action === 'login/createWxAppLoginQrCode'
        ? fnAnswer({ code: 0, data: { qrcode: 'data:image/svg+xml,qr', sceneId: 's1' } })
        : fnAnswer({ code: 0, data: answers.length > 1 ? answers.shift() : answers[0] }),
    )
    let qrLogin
    host = mount(defineComponent({ setup: () => ((qrLogin = useQrLogin(onToken)), () => h('div')) }))
    return { calls, qrLogin, polls: () => calls.filter((c) => c.body.action === 'login/checkScanWxAppQrCode').length }
  }

  beforeEach(() => {
    vi.useFakeTimers()
    localStorage.clear()
    setupCloud()
    onToken = vi.fn()
  })
  afterEach(() => {
    host?.unmount()
    vi.useRealTimers()
  })

  it('polls every 1.5 s while waiting and stops when the tab is left', async () => {
    const { qrLogin, polls, calls } = startWith([{ state: 0 }])
    await qrLogin.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(polls()).toBe(1)
    expect(calls[1].body.data).toEqual({ scene: 'pclogin', sceneId: 's1' })
    await vi.advanceTimersByTimeAsync(1499)
    expect(polls()).toBe(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(polls()).toBe(2)

    qrLogin.stop()
    await vi.advanceTimersByTimeAsync(6000)
    expect(polls()).toBe(2)
  })

  it('signs in with the token of a confirmed scan', async () => {
    const { qrLogin, polls } = startWith([{ state: 1 }, { state: 9, token: 'tk-qr' }])
    await qrLogin.start()
    await vi.advanceTimersByTimeAsync(1500)
    expect(qrLogin.qr.qrScanState).toBe(9)
    expect(onToken).toHaveBeenCalledExactlyOnceWith('tk-qr')
    await vi.advanceTimersByTimeAsync(6000)
    expect(polls()).toBe(2)
  })

  it('a confirmation without token stops, signs nobody in and offers a retry', async () => {
    const { qrLogin, polls } = startWith([{ state: 9 }])
    await qrLogin.start()
    await vi.advanceTimersByTimeAsync(6000)
    expect(polls()).toBe(1)
    expect(onToken).not.toHaveBeenCalled()
    expect(qrLogin.qr.qrScanState).toBe(-1)
    expect(qrLogin.qr.qrScanMessage).not.toBe('')
  })

  it('an expired code ends the polling with the back end message', async () => {
    const { qrLogin, polls } = startWith([{ state: -1, message: '二维码已过期' }])
    await qrLogin.start()
    await vi.advanceTimersByTimeAsync(6000)
    expect(polls()).toBe(1)
    expect(qrLogin.qr.qrScanMessage).toBe('二维码已过期')
  })
})
