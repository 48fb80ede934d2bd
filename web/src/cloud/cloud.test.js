import { beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@arco-design/web-vue', () => ({
  Message: { error: vi.fn(), clear: vi.fn() },
  Notification: { error: vi.fn() },
}))

import { setupCloud, uniCloud } from '@/cloud'
import { COMPANY_ID_KEY } from '@/utils/auth'
import { fnAnswer, installFakeServer, objAnswer } from '../../tests/helpers/fakeCloud'

beforeEach(() => {
  localStorage.clear()
  setupCloud()
})

describe('token storage', () => {
  it('keeps the token of a sign-in and sends it with the next call', async () => {
    const calls = installFakeServer(({ url }) =>
      url.endsWith('/obj/uni-id-co/login')
        ? objAnswer({ uid: 'u1', newToken: { token: 'tk-new', tokenExpired: 1900000000000 } })
        : fnAnswer({ code: 0 }),
    )
    const answer = await uniCloud.importObject('uni-id-co', { customUI: true }).login({ username: 'demo', password: 'p1' })

    expect(answer.uid).toBe('u1')
    expect(calls[0].body.params).toEqual([{ username: 'demo', password: 'p1' }])
    expect(localStorage.getItem('uni_id_token')).toBe('tk-new')
    expect(localStorage.getItem('uni_id_token_expired')).toBe('1900000000000')

    await uniCloud.requestV2({ url: 'user/getUserInfo' })
    expect(calls[1].headers.get('token')).toBe('tk-new')
  })

  it('renews the stored token when a function answer carries a new one', async () => {
    localStorage.setItem('uni_id_token', 'tk-old')
    installFakeServer(() => fnAnswer({ code: 0, data: 1, newToken: { token: 'tk-2', tokenExpired: 5 } }))
    const { result } = await uniCloud.requestV2({ url: 'x/y/z', params: { a: 1 } })
    expect(result.data).toBe(1)
    expect(localStorage.getItem('uni_id_token')).toBe('tk-2')
    expect(localStorage.getItem('uni_id_token_expired')).toBe('5')
  })

  it('leaves the token alone on answers without one', async () => {
    localStorage.setItem('uni_id_token', 'tk-old')
    installFakeServer(() => fnAnswer({ code: 'some-error', message: 'no' }))
    await uniCloud.requestV2({ url: 'x/y/z' })
    expect(localStorage.getItem('uni_id_token')).toBe('tk-old')
  })
})

describe('storage adapter', () => {
  it.each([
    ['{"a":1}', { a: 1 }],
    ['{broken', '{broken'],
    ['plain', 'plain'],
  ])('reads %s', (stored, read) => {
    localStorage.setItem('k', stored)
    expect(window.uni.getStorageSync('k')).toEqual(read)
  })

  it('reads a missing key as an empty text', () => {
    expect(window.uni.getStorageSync('missing')).toBe('')
  })
})

describe('files', () => {
  it('uploadTempFile names the file by month, time and four random characters, in the signed-in company', async () => {
    localStorage.setItem(COMPANY_ID_KEY, 'c1')
    vi.useFakeTimers({ now: new Date(2026, 2, 5, 10, 0, 0), toFake: ['Date'] })
    const calls = installFakeServer(() => ({ body: { fileID: 'f1', url: 'http://x/f1' } }))
    const result = await uniCloud.uploadTempFile({ file: new Blob(['%PDF']) })
    vi.useRealTimers()

    expect(result.fileID).toBe('f1')
    expect(calls[0].url).toBe('http://127.0.0.1:5180/file')
    expect(calls[0].body.get('cloudPath')).toMatch(new RegExp(`^temp-cloud-file/202603/${new Date(2026, 2, 5, 10).getTime()}-[0-9a-z]{4}\\.pdf$`))
    expect(calls[0].body.get('companyId')).toBe('c1')
    expect(calls[0].body.get('file')).toBeInstanceOf(Blob)
  })

  it('downloadFile answers its callbacks and its promise', async () => {
    URL.createObjectURL = vi.fn(() => 'blob:local/1')
    installFakeServer(() => ({ body: new Blob(['x']) }))
    const success = vi.fn()
    const complete = vi.fn()
    const result = await window.uni.downloadFile({ url: 'http://x/a.pdf', success, complete })
    expect(result).toMatchObject({ tempFilePath: 'blob:local/1', statusCode: 200 })
    expect(success).toHaveBeenCalledWith(result)
    expect(complete).toHaveBeenCalledWith(result)

    installFakeServer(() => ({ status: 404, body: '' }))
    const fail = vi.fn()
    await expect(window.uni.downloadFile({ url: 'http://x/b.pdf', fail })).rejects.toBeTruthy()
    expect(fail).toHaveBeenCalledOnce()
  })
})
