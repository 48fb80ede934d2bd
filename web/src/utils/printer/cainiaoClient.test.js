// The courier print component client against a fake component on a real socket, and the
// WebSocket client's reconnection steps against a component that is not running. The page's
// WebSocket is the browser's; here it is the `ws` package's, which speaks the same interface.
import { createServer } from 'node:http'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { WebSocket as NodeWebSocket } from 'ws'
import { startFakeCainiao } from '../../../e2e/support/fakeCainiao.js'
import { CainiaoPrintClient } from './cainiaoClient'
import { WsClient } from './wsClient'

// Documents the component fetches: a PDF, and an address that gives none.
async function startFileServer() {
  const server = createServer((request, response) => {
    if (request.url === '/doc.pdf') return response.end('%PDF-1.7 fake')
    response.statusCode = 404
    response.end('not found')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { base: `http://127.0.0.1:${server.address().port}`, stop: () => new Promise((resolve) => server.close(resolve)) }
}

/** A progress callback that records its reports and resolves once one has `status`. */
function progress() {
  const reports = []
  let wake
  const callback = (report) => {
    reports.push(report)
    wake?.()
  }
  callback.reports = reports
  callback.until = async (status) => {
    while (!reports.some((report) => report.status === status)) await new Promise((resolve) => (wake = resolve))
    return reports
  }
  return callback
}

describe('courier print component client', () => {
  let component
  let files
  let client
  beforeAll(async () => {
    vi.stubGlobal('WebSocket', NodeWebSocket)
    component = await startFakeCainiao()
    files = await startFileServer()
    client = new CainiaoPrintClient({ printerId: 'cainiao-default', type: 'cn-print', serverUrl: component.url, timeout: 500 })
    await client.doWhenConnected()
  })
  afterAll(async () => {
    client.destroy()
    await component.stop()
    await files.stop()
    vi.unstubAllGlobals()
  })
  afterEach(() => component.answerWith('success'))

  it('lists the component printers with its default marked', async () => {
    expect(await client.getDevices(true)).toEqual([
      { name: 'Fake-1', isDefault: false },
      { name: 'Fake-2', isDefault: true },
    ])
    const [request] = component.log.requests
    expect(request).toMatchObject({ cmd: 'getPrinters', version: '1.0' })
    expect(request.requestID).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
  })

  it('prints a PDF by its address and reports rendered, then printed', async () => {
    const onProgress = progress()
    expect(client.doPrintPdf({ url: `${files.base}/doc.pdf` }, { printer: 'Fake-2' }, onProgress)).toBe(true)
    await onProgress.until('printed')
    expect(onProgress.reports.map((report) => report.status)).toEqual(['rendered', 'printed'])
    const { task } = component.prints().at(-1)
    expect(task).toMatchObject({ printer: 'Fake-2', preview: false, previewType: 'pdf', printType: 'dirctPrint' })
    expect(task.taskID).toMatch(/^job_\d+_\d{13}$/)
    expect(task).not.toHaveProperty('totalDocumentCount')
    expect(task.documents[0].contents).toEqual([{ data: {}, templateURL: `${files.base}/doc.pdf` }])
    expect(component.log.fetched.at(-1)).toMatchObject({ status: 200, pdf: true })
  })

  it.each([
    ['the component refuses it', { fail: '缺纸' }, '缺纸'],
    ['its document cannot be fetched', 'success', '文档下载失败'],
    ['the component never answers', 'silent', /^执行任务超时: job_\d+_\d+$/],
  ])('reports "failed" with the message when %s, and the next job still prints', async (_, mode, message) => {
    component.answerWith(mode)
    const failing = progress()
    client.doPrintPdf({ url: `${files.base}/missing.pdf` }, { printer: 'Fake-1' }, failing)
    const [report] = await failing.until('failed')
    expect(report.message).toMatch(message)
    component.answerWith('success')
    const next = progress()
    client.doPrintPdf({ url: `${files.base}/doc.pdf` }, { printer: 'Fake-1' }, next)
    await next.until('printed')
  })

  it('sends two waybills as one print of two documents named by their numbers', async () => {
    const waybills = ['SF1001', 'SF1002'].map((waybillCode) => ({ waybillCode, printData: { data: { code: waybillCode }, templateURL: `${files.base}/doc.pdf`, signature: 's' } }))
    const onProgress = progress()
    client.doPrintWaybill(waybills, { printer: 'Fake-2' }, onProgress)
    await onProgress.until('printed')
    const { task } = component.prints().at(-1)
    expect(task).toMatchObject({ printType: 'templatePrint', firstDocumentNumber: 1, totalDocumentCount: 2 })
    expect(task.documents.map((document) => document.documentID)).toEqual(['SF1001', 'SF1002'])
    expect(task.documents[1].contents).toEqual([{ data: { code: 'SF1002' }, templateURL: `${files.base}/doc.pdf`, signature: 's' }])
  })
})

// A socket that never opens: the component is not running.
class RefusedSocket {
  static opened = []
  constructor(url) {
    RefusedSocket.opened.push(Date.now())
    this.url = url
    queueMicrotask(() => this.onclose?.({ code: 1006 }))
  }
  close() {}
}

describe('WebSocket client', () => {
  beforeEach(() => vi.stubGlobal('WebSocket', NodeWebSocket))
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })

  it('tries again 3, 6, 9, 12 and 15 s apart, then gives up', async () => {
    vi.useFakeTimers({ now: 0 })
    vi.stubGlobal('WebSocket', RefusedSocket)
    RefusedSocket.opened = []
    const client = new WsClient({ url: 'ws://127.0.0.1:9' })
    const failed = vi.fn()
    client.on('reconnectFailed', failed)
    client.connect()
    await vi.advanceTimersByTimeAsync(60000)
    expect(RefusedSocket.opened).toEqual([0, 3000, 9000, 18000, 30000, 45000])
    expect(failed).toHaveBeenCalledOnce()
    expect(client.getState()).toMatchObject({ isConnected: false, isConnecting: false, reconnectCount: 5 })
  })

  it('a manual disconnect closes with 1000 and stays closed; a frame that is not JSON only reaches rawMessage', async () => {
    const component = await startFakeCainiao()
    const client = new WsClient({ url: component.url })
    const opened = new Promise((resolve) => client.on('open', resolve))
    client.connect()
    await opened
    const handled = vi.fn()
    const raw = new Promise((resolve) => client.on('rawMessage', resolve))
    client.onMessage('pong', handled)
    const [socket] = await serverSockets(component)
    socket.send('pong')
    expect(await raw).toBe('pong')
    expect(handled).not.toHaveBeenCalled()

    const closed = new Promise((resolve) => socket.on('close', (code) => resolve(code)))
    const reconnecting = vi.fn()
    client.on('reconnecting', reconnecting)
    client.disconnect()
    expect(await closed).toBe(1000)
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(reconnecting).not.toHaveBeenCalled()
    expect(client.getState()).toMatchObject({ isConnected: false, reconnectCount: 0 })
    await component.stop()
  })
})

async function serverSockets(component) {
  await component.until((log) => log.connections > 0)
  return component.sockets()
}
