// LocalPrintClient: printers of types local and cloud-trans, reached through the print designer
// library's one socket.io connection (`hiwebSocket`) to the local print service or its relay.
// All such clients share that connection; each use points it at the client's own address and token.
// A job is done only when the service reports it: "success" (some releases spell it "successs")
// or "error"; a report that comes after the job's time-out is still shown.
import { Notification } from '@arco-design/web-vue'
import { loadHiprint } from '@/utils/print/hiprint'
import { PrinterClient } from './client'
import { serviceToken } from './serviceToken'

export const LOCAL_JOB_TIMEOUT_MS = 30000
const RECONNECT_CHECK_MS = 1000
const DEVICE_LIST_WAIT_MS = 1000
const LATE_REPORT_MS = 10 * 60 * 1000

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Which job a template's print went out for, by template id; kept a while after the job ends so a
// late report can still be told.
const sentJobs = new Map()
let listening = null

function reportLate(templateId, failure) {
  const sent = sentJobs.get(templateId)
  sentJobs.delete(templateId)
  if (failure && sent) Notification.error({ title: '打印失败', content: `打印失败, ${failure}`, duration: 0, closable: true })
}

function onServiceEvent(event, payload) {
  if (!['success', 'successs', 'error'].includes(event)) return
  const templateId = payload?.templateId
  const sent = sentJobs.get(templateId)
  if (!sent) return
  const failure = event === 'error' ? String(payload?.msg ?? '') || '打印失败' : ''
  if (!sent.client.jobCallbacks.has(sent.jobId)) return reportLate(templateId, failure)
  sentJobs.delete(templateId)
  if (failure) sent.client.callbackJobTask({ jobId: sent.jobId, success: false, message: `打印失败, ${failure}` })
  else sent.client.callbackJobTask({ jobId: sent.jobId, success: true, data: payload })
}

/** Listens to every socket the library opens (a new one after each change of address). */
function listenTo(socket) {
  if (socket.socket && listening !== socket.socket) {
    listening = socket.socket
    socket.socket.onAny(onServiceEvent)
  }
}

export class LocalPrintClient extends PrinterClient {
  constructor(config = {}) {
    super(config, { serverUrl: '', timeout: LOCAL_JOB_TIMEOUT_MS })
    this.targetedAt = 0
  }

  /** The token is read on each use, so a changed installation token takes effect at once. */
  get token() {
    return serviceToken(this.deviceId)
  }

  /** The library's connection, pointed at this client's service. */
  async connection() {
    const { socket } = await loadHiprint()
    if (!this.#isTarget(socket)) this.#retarget(socket)
    return socket
  }

  #isTarget(socket) {
    return socket.host === this.serverUrl && socket.token === this.token
  }

  #retarget(socket) {
    socket.setHost(this.serverUrl, this.token)
    this.targetedAt = Date.now()
    listenTo(socket)
  }

  async reconnect(callback, tries = 3) {
    let socket
    try {
      // A retry never takes the connection back from a printer used since.
      if (tries < 3 && !this.#isTarget((await loadHiprint()).socket)) return
      socket = await this.connection()
    } catch {
      return
    }
    if (socket.opened) return callback()
    // A connection that gave up its own retries is started again.
    if (Date.now() - this.targetedAt > RECONNECT_CHECK_MS * 3) this.#retarget(socket)
    if (tries <= 1) return
    setTimeout(() => this.reconnect(callback, tries - 1), RECONNECT_CHECK_MS)
  }

  async getDevices(refresh = false) {
    if (!refresh && this.devices.length) return this.devices
    await this.doWhenConnected()
    const socket = await this.connection()
    // The service sends its printers right after the connection opens.
    for (let waited = 0; !socket.getPrinterList()?.length && waited < DEVICE_LIST_WAIT_MS; waited += 100) await wait(100)
    const list = (socket.getPrinterList() ?? []).map((device) => ({ ...device, clientId: device.clientId ?? '' }))
    this.setDevices(list)
    return list
  }

  /**
   * Prints a rendered template (a hiprint PrintTemplate made for this job alone) with its records;
   * resolves when the service reports success.
   */
  printTemplate(template, records, options) {
    const jobId = this.generateJobId()
    return this.sendJobTask({
      jobId,
      timeout: this.timeout,
      run: async () => {
        const socket = await this.connection()
        listenTo(socket)
        sentJobs.set(template.id, { client: this, jobId })
        setTimeout(() => sentJobs.delete(template.id), LATE_REPORT_MS)
        template.print2(records, options)
      },
    })
  }

  doPrint(data, options) {
    return this.printTemplate(data.template, data.records, options)
  }
}
