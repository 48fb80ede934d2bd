import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { blobToFile, downloadUrl, urlToDataUrl } from './file'
import { installFakeShell, removeFakeShell } from '../../tests/helpers/fakeShell'

const decode = (base64) => Array.from(atob(base64), (c) => c.charCodeAt(0))

// The shell's HTTP client delivering the body [1, 2, 3].
const remoteBody = {
  'plugin:http|fetch': () => 11,
  'plugin:http|fetch_send': () => ({ status: 200, rid: 12 }),
  'plugin:http|fetch_read_body': ({ streamChannel }, { channels }) => {
    const deliver = channels.get(streamChannel.id)
    deliver([1, 2, 3, 0])
    deliver([1])
  },
}

beforeEach(() => {
  globalThis.fetch = vi.fn(async () => new Response(new Uint8Array([7, 8]), { headers: { 'content-type': 'image/png' } }))
})
afterEach(() => {
  removeFakeShell()
  vi.restoreAllMocks()
})

describe('downloadUrl in the desktop shell', () => {
  it.each([
    ['a back-end file goes through the shell HTTP client', 'http://127.0.0.1:5180/file/export/a.xlsx', [1, 2, 3], false],
    ['a template of the page is read by the page itself', 'static/excel/goods-template.xlsx', [7, 8], true],
  ])('%s', async (_, location, bytes, pageFetch) => {
    const shell = installFakeShell({ 'plugin:dialog|save': () => '/home/u/a.xlsx', ...remoteBody })
    await downloadUrl(location, '导入商品模板.xlsx')
    expect(shell.calls[0]).toEqual(['plugin:dialog|save', expect.objectContaining({ options: expect.objectContaining({ defaultPath: '导入商品模板.xlsx' }) })])
    const write = shell.calls.find(([cmd]) => cmd === 'plugin:fs|write_file')
    expect([write[1].path, decode(write[1].data)]).toEqual(['/home/u/a.xlsx', bytes])
    expect(shell.commands().includes('plugin:http|fetch')).toBe(!pageFetch)
    expect(globalThis.fetch.mock.calls.length > 0).toBe(pageFetch)
  })

  it('a cancelled dialog fetches and writes nothing', async () => {
    const shell = installFakeShell({ 'plugin:dialog|save': () => null, ...remoteBody })
    await expect(downloadUrl('http://127.0.0.1:5180/file/a.xlsx', 'a.xlsx')).resolves.toBeUndefined()
    expect(shell.commands()).toEqual(['plugin:dialog|save'])
  })

  it.each([
    ['a refused write', { 'plugin:fs|write_file': () => Promise.reject(new Error('路径不在允许范围内')) }, '路径不在允许范围内'],
    ['a refused fetch', { 'plugin:http|fetch': () => Promise.reject(new Error('url not allowed')) }, 'url not allowed'],
  ])('%s reaches the caller', async (_, failing, message) => {
    installFakeShell({ 'plugin:dialog|save': () => '/home/u/a.xlsx', ...remoteBody, ...failing })
    await expect(downloadUrl('http://127.0.0.1:5180/file/a.xlsx', 'a.xlsx')).rejects.toThrow(message)
  })

  it('a missing template is an error, not an empty file', async () => {
    const shell = installFakeShell({ 'plugin:dialog|save': () => '/home/u/a.xlsx' })
    globalThis.fetch = vi.fn(async () => new Response('no', { status: 404 }))
    await expect(downloadUrl('static/excel/none.xlsx', 'a.xlsx')).rejects.toThrow('文件下载失败（404）')
    expect(shell.commands()).not.toContain('plugin:fs|write_file')
  })
})

describe('downloadUrl in a browser', () => {
  it('fetches an http location and saves it through a download link, then releases it', async () => {
    vi.useFakeTimers()
    URL.createObjectURL = vi.fn(() => 'blob:x')
    URL.revokeObjectURL = vi.fn()
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function () {
      expect([this.href, this.download]).toEqual(['blob:x', '商品.xlsx'])
    })
    await downloadUrl('http://127.0.0.1:5180/file/a.xlsx', '商品.xlsx')
    expect(click).toHaveBeenCalledTimes(1)
    expect(URL.revokeObjectURL).not.toHaveBeenCalled()
    vi.advanceTimersByTime(250)
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:x')
    vi.useRealTimers()
  })
})

describe('pictures and files', () => {
  it('reads a picture into a data URL, or names the cause', async () => {
    await expect(urlToDataUrl('http://x/a.png')).resolves.toBe('data:image/png;base64,Bwg=')
    globalThis.fetch = vi.fn(async () => Promise.reject(new Error('offline')))
    await expect(urlToDataUrl('http://x/a.png')).rejects.toThrow('图片获取失败: offline')
  })

  it('wraps PDF bytes as a file', () => {
    const file = blobToFile(new Uint8Array([1]), 'a.pdf')
    expect([file.name, file.type, file.size]).toEqual(['a.pdf', 'application/pdf', 1])
  })
})
