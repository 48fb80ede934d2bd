import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { CONNECT_FAILED, PrinterClient } from './client'
import { getPrinterById, getPrinterInstance, registerPrinterClient, removePrinter, sweepIdlePrinters } from './registry'

// A client whose jobs only record that they were sent; the test reports their end.
class FakeClient extends PrinterClient {
  online = true
  sent = []
  reconnect(callback) {
    if (this.online) callback()
  }
  job(name, timeout) {
    const jobId = this.generateJobId()
    const promise = this.sendJobTask({ jobId, timeout, run: async () => this.sent.push(name) })
    promise.catch(() => {})
    return { jobId, promise }
  }
}

const connected = () => {
  const client = new FakeClient({ printerId: 'p' })
  client.isConnected = true
  return client
}

beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }))
afterEach(() => vi.useRealTimers())

describe('printer client job queue', () => {
  it('runs jobs one at a time, in the order sent', async () => {
    const client = connected()
    const a = client.job('a')
    const b = client.job('b')
    await vi.advanceTimersByTimeAsync(0)
    expect(client.sent).toEqual(['a'])
    client.callbackJobTask({ jobId: a.jobId, success: true })
    await vi.advanceTimersByTimeAsync(0)
    expect(client.sent).toEqual(['a', 'b'])
    client.callbackJobTask({ jobId: b.jobId, success: false, message: '缺纸' })
    await expect(a.promise).resolves.toMatchObject({ success: true })
    await expect(b.promise).rejects.toThrow('缺纸')
  })

  it('a job without an end report times out, counted from its start, and frees the client', async () => {
    const client = connected()
    const a = client.job('a')
    const b = client.job('b', 20000)
    expect(a.jobId).toBe('job_1_1700000000000')
    await vi.advanceTimersByTimeAsync(10000)
    await expect(a.promise).rejects.toThrow(`执行任务超时: ${a.jobId}`)
    expect(client.sent).toEqual(['a', 'b'])
    // a late report of the timed-out job does not end the running one
    client.callbackJobTask({ jobId: a.jobId, success: true })
    expect(client.getJobTaskQueue()).toMatchObject({ isPrinting: true })
    // b has its whole 20 s from its own start
    await vi.advanceTimersByTimeAsync(19000)
    client.callbackJobTask({ jobId: b.jobId, success: true })
    await expect(b.promise).resolves.toBeTruthy()
    expect(client.getJobTaskQueue()).toMatchObject({ isPrinting: false, queue: [] })
  })

  it('a job that throws ends with its message and the next one runs', async () => {
    const client = connected()
    const failing = client.sendJobTask({ jobId: 'x', run: async () => Promise.reject(new Error('坏了')) })
    const next = client.job('next')
    await expect(failing).rejects.toThrow('坏了')
    expect(client.sent).toEqual(['next'])
    client.callbackJobTask({ jobId: next.jobId, success: true })
  })

  it('clearing the queue rejects the waiting jobs; destroying rejects the running one as well', async () => {
    const client = connected()
    const jobs = ['a', 'b', 'c', 'd'].map((name) => client.job(name))
    await vi.advanceTimersByTimeAsync(0)
    expect(client.clearJobTaskQueue()).toBe(3)
    for (const job of jobs.slice(1)) await expect(job.promise).rejects.toThrow('打印任务被清空')
    client.destroy()
    await expect(jobs[0].promise).rejects.toThrow('打印任务被清空')
    expect(client.getJobTaskQueue()).toEqual({ queue: [], isPrinting: false, connected: true })
  })

  it('waits 3.5 s for a connection', async () => {
    const client = new FakeClient()
    client.online = false
    const waiting = client.doWhenConnected()
    waiting.catch(() => {})
    await vi.advanceTimersByTimeAsync(3500)
    await expect(waiting).rejects.toThrow(CONNECT_FAILED)
  })
})

describe('printer registry', () => {
  registerPrinterClient(['fake'], (config) => new FakeClient(config))
  afterEach(() => ['p1', 'p2'].forEach(removePrinter))

  it('keeps a client while the record keeps its type, address and device', async () => {
    const config = { type: 'fake', serverUrl: 'ws://a', deviceId: 'A1' }
    const first = await getPrinterInstance('p1', config)
    expect(await getPrinterInstance('p1', { ...config })).toBe(first)
    const edited = await getPrinterInstance('p1', { ...config, deviceId: 'A2' })
    expect(edited).not.toBe(first)
    expect(edited.deviceId).toBe('A2')
    expect(getPrinterById('p1')).toBe(edited)
  })

  it.each(['cloud', 'unknown'])('a %s printer has no client', async (type) => {
    await expect(getPrinterInstance('p2', { type })).rejects.toThrow('printer type error')
    expect(getPrinterById('p2')).toBeNull()
  })

  it('the sweep drops idle clients, never busy ones', async () => {
    const idle = await getPrinterInstance('p1', { type: 'fake' })
    const busy = await getPrinterInstance('p2', { type: 'fake' })
    busy.job('long', 120000)
    sweepIdlePrinters(Date.now() + 61000)
    expect(getPrinterById('p1')).toBeNull()
    expect(getPrinterById('p2')).toBe(busy)
    expect(idle.devices).toEqual([])
  })
})
