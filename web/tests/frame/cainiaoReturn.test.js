import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/utils/request', () => ({ http: { post: vi.fn() } }))
vi.mock('@/utils/desktop', () => ({ closeWindow: vi.fn(() => Promise.resolve()) }))
const started = vi.hoisted(() => ({ ready: () => Promise.resolve() }))
vi.mock('@/router', () => ({ default: { isReady: () => started.ready() } }))

const { http } = await import('@/utils/request')
const { closeWindow } = await import('@/utils/desktop')
const { handleCainiaoReturn } = await import('@/utils/cainiao-return')

beforeEach(() => {
  window.alert = vi.fn()
  http.post.mockReset()
  closeWindow.mockClear()
})
afterEach(() => history.replaceState(null, '', '/'))

describe('return from the Cainiao authorisation page', () => {
  it('closes only once the window has finished its own start, which a close would cut short', async () => {
    history.replaceState(null, '', '/index.html?from=cainiaoAuth&appkey=123456&accessCode=ac&ext=s1')
    http.post.mockResolvedValue({ code: 0 })
    let start
    started.ready = () => new Promise((resolve) => (start = resolve))
    const returned = handleCainiaoReturn()
    await vi.waitFor(() => expect(start).toBeDefined())
    expect(closeWindow).not.toHaveBeenCalled()
    start()
    expect(await returned).toBe(true)
    expect(closeWindow).toHaveBeenCalledTimes(1)
    started.ready = () => Promise.resolve()
  })

  it('ignores an ordinary address', async () => {
    history.replaceState(null, '', '/index.html#/home')
    expect(await handleCainiaoReturn()).toBe(false)
    expect(http.post).not.toHaveBeenCalled()
  })

  it.each([
    ['/index.html?from=cainiaoAuth&appkey=123456&accessCode=ac&ext=s1'],
    ['/index.html#/home?from=cainiaoAuth&appkey=123456&accessCode=ac&ext=s1'],
  ])('reports %s once, tells the user and closes the window', async (address) => {
    history.replaceState(null, '', address)
    http.post.mockResolvedValue({ code: 0 })
    expect(await handleCainiaoReturn()).toBe(true)
    expect(http.post).toHaveBeenCalledTimes(1)
    expect(http.post).toHaveBeenCalledWith('extends/thridparty/doCallbackByCainiao', { appkey: '123456', accessCode: 'ac', ext: 's1' })
    expect(window.alert).toHaveBeenCalledWith('菜鸟应用授权成功，关闭提示后，请刷新页面')
    expect(closeWindow).toHaveBeenCalledTimes(1)
  })

  it.each([
    [new Error('授权码已过期'), '授权码已过期'],
    [new Error(''), '授权失败'],
  ])('shows the failure (%s) and still closes', async (error, text) => {
    history.replaceState(null, '', '/index.html?from=cainiaoAuth&appkey=1&accessCode=x')
    http.post.mockRejectedValue(error)
    await handleCainiaoReturn()
    expect(window.alert).toHaveBeenCalledWith(text)
    expect(closeWindow).toHaveBeenCalledTimes(1)
  })
})
