// PrinterClient: one configured printer's connection and its job queue. Jobs run one at a time in
// the order they were sent; each ends by the client's report (callbackJobTask / handleError) or
// by its time-out, counted from when it starts, so a job queued behind a slow one still gets its
// whole time. A job that times out frees the client for the next one, and a report that comes
// after it no longer moves the queue.
import { PrinterType } from './types'

export const JOB_TIMEOUT_MS = 10000
export const CONNECT_TIMEOUT_MS = 3500
export const CONNECT_FAILED = '连接打印设备失败, 请检查打印组件是否启动'
export const QUEUE_CLEARED = '打印任务被清空'

const UNSUPPORTED = {
  doPrint: '当前打印机不支持该打印类型',
  doPrintImage: '当前打印机不支持打印图片',
  doPrintPdf: '当前打印机不支持打印Pdf',
  doPrintHtml: '当前打印机不支持打印Html',
  doPrintWaybill: '当前打印机不支持打印快递面单',
  doPrintCommands: '当前打印机不支持打印指令',
}

const errorText = (error) => (typeof error === 'string' ? error : error?.message) || ''

export class PrinterClient {
  constructor(config = {}, defaults = {}) {
    const options = { ...defaults, ...config }
    this.printerId = options.printerId ?? options._id ?? ''
    this.name = options.name || 'Printer'
    this.type = options.type || PrinterType.Local
    this.serverUrl = options.serverUrl ?? ''
    this.deviceId = options.deviceId ?? ''
    this.timeout = Number(options.timeout) > 0 ? Number(options.timeout) : JOB_TIMEOUT_MS
    this.isConnected = false
    this.isPrinting = false
    this.lastActiveTime = Date.now()
    this.jobTaskQueue = []
    this.jobCallbacks = new Map()
    this.jobIdCounter = 1
    this.devices = []
    this.runningJobId = null
  }

  /** Resolves true once connected; rejects after 3.5 s without a connection. */
  doWhenConnected() {
    this.lastActiveTime = Date.now()
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(CONNECT_FAILED)), CONNECT_TIMEOUT_MS)
      this.reconnect(() => {
        clearTimeout(timer)
        this.isConnected = true
        resolve(true)
      }, 3)
    })
  }

  generateJobId() {
    return `job_${this.jobIdCounter++}_${Date.now()}`
  }

  async getDevices() {
    return this.devices ?? []
  }

  setDevices(list) {
    this.devices = Array.isArray(list) ? list : []
  }

  async getDevice(name) {
    const find = (list) => (list ?? []).find((device) => device.name === name) ?? null
    return find(this.devices) ?? find(await this.getDevices(true))
  }

  reconnect(callback) {
    callback?.()
  }

  /** True while a job runs or waits: the idle sweep leaves such a client alone. */
  isBusy() {
    return this.isPrinting || this.jobCallbacks.size > 0
  }

  destroy() {
    for (const [jobId, callbacks] of this.jobCallbacks) this.#settle(jobId, callbacks, QUEUE_CLEARED)
    this.isPrinting = false
    this.runningJobId = null
    this.devices = []
    this.jobTaskQueue = []
    this.jobCallbacks.clear()
  }

  /** A promise of the job's result; `job` is `{ jobId, run, timeout }`. */
  sendJobTask(job) {
    const task = { ...job, timeout: Number(job.timeout) > 0 ? Number(job.timeout) : this.timeout }
    return new Promise((resolve, reject) => {
      this.jobCallbacks.set(task.jobId, { resolve, reject, timer: null })
      if (this.isPrinting || !this.isConnected) this.jobTaskQueue.push(task)
      else this.#run(task)
    })
  }

  callbackJobTask({ jobId, success, message, data } = {}) {
    const callbacks = this.jobCallbacks.get(jobId)
    if (callbacks) {
      if (success) this.#settle(jobId, callbacks, null, { jobId, success, message, data })
      else this.#settle(jobId, callbacks, message || '打印失败')
    }
    this.#finish(jobId)
  }

  handleError({ jobId, error } = {}) {
    const text = errorText(error)
    const callbacks = this.jobCallbacks.get(jobId)
    if (callbacks) this.#settle(jobId, callbacks, text || '发生错误')
    this.#finish(jobId)
    this.emit('error', { jobId, error: text || '未知错误' })
  }

  getJobTaskQueue() {
    return { queue: [...this.jobTaskQueue], isPrinting: this.isPrinting, connected: this.isConnected }
  }

  clearJobTaskQueue() {
    const queued = this.jobTaskQueue
    this.jobTaskQueue = []
    for (const job of queued) {
      const callbacks = this.jobCallbacks.get(job.jobId)
      if (callbacks) this.#settle(job.jobId, callbacks, QUEUE_CLEARED)
    }
    return queued.length
  }

  /** Starts the next queued job when the client is free and connected. */
  runNextJob() {
    if (this.isPrinting || !this.isConnected) return
    const next = this.jobTaskQueue.shift()
    if (next) this.#run(next)
  }

  emit() {}

  doPrint() {
    return Promise.reject(new Error(UNSUPPORTED.doPrint))
  }

  doPrintImage() {
    return Promise.reject(new Error(UNSUPPORTED.doPrintImage))
  }

  doPrintPdf() {
    return Promise.reject(new Error(UNSUPPORTED.doPrintPdf))
  }

  doPrintHtml() {
    return Promise.reject(new Error(UNSUPPORTED.doPrintHtml))
  }

  doPrintWaybill() {
    return Promise.reject(new Error(UNSUPPORTED.doPrintWaybill))
  }

  doPrintCommands() {
    return Promise.reject(new Error(UNSUPPORTED.doPrintCommands))
  }

  async #run(task) {
    this.isPrinting = true
    this.runningJobId = task.jobId
    const callbacks = this.jobCallbacks.get(task.jobId)
    if (callbacks) callbacks.timer = setTimeout(() => this.#expire(task.jobId), task.timeout)
    try {
      await task.run()
    } catch (error) {
      this.handleError({ jobId: task.jobId, error: errorText(error) || '执行任务失败' })
    }
  }

  #settle(jobId, { resolve, reject, timer }, failure, result) {
    clearTimeout(timer)
    this.jobCallbacks.delete(jobId)
    if (failure) reject(new Error(failure))
    else resolve(result)
  }

  /** The end of a job: only the running job's end frees the client. */
  #finish(jobId) {
    if (jobId !== this.runningJobId) return
    this.isPrinting = false
    this.runningJobId = null
    this.runNextJob()
  }

  #expire(jobId) {
    const callbacks = this.jobCallbacks.get(jobId)
    if (!callbacks) return
    this.#settle(jobId, callbacks, `执行任务超时: ${jobId}`)
    this.#finish(jobId)
  }
}
