import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// The library's one connection object, as far as the client uses it: it connects to whatever
// address it was last pointed at, and passes the service's events to every listener.
const socket = vi.hoisted(() => ({
  host: 'http://localhost:17521',
  token: null,
  opened: false,
  printerList: [],
  hosts: [],
  socket: null,
  setHost(host, token) {
    this.host = host
    this.token = token
    this.hosts.push([host, token])
    this.opened = false
    const listeners = []
    this.socket = { onAny: (fn) => listeners.push(fn), emit: (event, payload) => listeners.forEach((fn) => fn(event, payload)) }
    setTimeout(() => (this.opened = true), 10)
  },
  getPrinterList() {
    return this.printerList
  },
}))
const notices = vi.hoisted(() => [])
vi.mock('@/utils/print/hiprint', () => ({ loadHiprint: async () => ({ socket }) }))
vi.mock('@arco-design/web-vue', () => ({ Notification: { error: (notice) => notices.push(notice.content) } }))

const { LocalPrintClient } = await import('./localClient')
const { DEFAULT_PRINTER } = await import('./types')

const template = (id) => ({ id, print2: vi.fn() })

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.setItem('print_service_token', 'abcdefghij')
  socket.hosts = []
  notices.length = 0
})
afterEach(() => vi.useRealTimers())

async function connected(config) {
  const client = new LocalPrintClient(config)
  const waiting = client.doWhenConnected()
  await vi.advanceTimersByTimeAsync(1100)
  await waiting
  return client
}

describe('local print service client', () => {
  it('connects with the installation token and the device number, and moves the one connection per printer', async () => {
    const builtin = await connected({ ...DEFAULT_PRINTER, printerId: 'default' })
    const relay = await connected({ printerId: 'p1', type: 'cloud-trans', serverUrl: 'wss://relay.example', deviceId: 'A1' })
    const again = builtin.doWhenConnected()
    await vi.advanceTimersByTimeAsync(1100)
    await again
    expect(socket.hosts).toEqual([
      ['ws://localhost:17521', 'abcdefghij-'],
      ['wss://relay.example', 'abcdefghij-A1'],
      ['ws://localhost:17521', 'abcdefghij-'],
    ])
    expect(relay.timeout).toBe(30000)
  })

  it('gives every device a clientId, and an empty list when the service sent none', async () => {
    const client = await connected({ printerId: 'default', serverUrl: 'ws://localhost:17521' })
    socket.printerList = [{ name: 'Fake-1' }, { name: 'Fake-2', isDefault: true, clientId: 'c9' }]
    expect(await client.getDevices(true)).toEqual([
      { name: 'Fake-1', clientId: '' },
      { name: 'Fake-2', isDefault: true, clientId: 'c9' },
    ])
    socket.printerList = []
    const waiting = client.getDevices(true)
    await vi.advanceTimersByTimeAsync(1100)
    expect(await waiting).toEqual([])
  })

  it('ends a job by the service report: success, error, or time-out with a late error still shown', async () => {
    const client = await connected({ printerId: 'default', serverUrl: 'ws://localhost:17521' })
    const ok = template('t1')
    const printed = client.printTemplate(ok, [{}], { printer: 'Fake-2' })
    await vi.advanceTimersByTimeAsync(0)
    expect(ok.print2).toHaveBeenCalledWith([{}], { printer: 'Fake-2' })
    socket.socket.emit('successs', { templateId: 't1' })
    await expect(printed).resolves.toMatchObject({ success: true })

    const failing = client.printTemplate(template('t2'), [{}], {})
    await vi.advanceTimersByTimeAsync(0)
    socket.socket.emit('error', { templateId: 't2', msg: '缺纸' })
    await expect(failing).rejects.toThrow('打印失败, 缺纸')

    const silent = client.printTemplate(template('t3'), [{}], {})
    const next = client.printTemplate(template('t4'), [{}], {})
    silent.catch(() => {})
    await vi.advanceTimersByTimeAsync(30000)
    await expect(silent).rejects.toThrow(/^执行任务超时: job_3_/)
    socket.socket.emit('success', { templateId: 't4' })
    await expect(next).resolves.toBeTruthy()
    socket.socket.emit('error', { templateId: 't3', msg: '卡纸' })
    expect(notices).toEqual(['打印失败, 卡纸'])
  })

  it('a page without the print style sheet fails the job with the library message', async () => {
    const client = await connected({ printerId: 'default', serverUrl: 'ws://localhost:17521' })
    const broken = {
      id: 't5',
      print2() {
        throw new Error('请在 入口文件(index.html) 中引入 print-lock.css. 注意: link[media="print"]')
      },
    }
    await expect(client.printTemplate(broken, [], {})).rejects.toThrow('请在 入口文件(index.html) 中引入 print-lock.css')
  })
})
