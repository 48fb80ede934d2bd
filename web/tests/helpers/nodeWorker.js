// A Web Worker made of a Node worker thread: its own V8 realm, like the browser's worker,
// so tests can show what does (and does not) cross from a worker into the page.
import { Worker as ThreadWorker } from 'node:worker_threads'

// Messages wait until the worker module has set its handler.
const BOOT = `
const { parentPort, workerData } = require('node:worker_threads')
const queue = []
let ready = false
globalThis.self = globalThis
self.postMessage = (message) => parentPort.postMessage(message)
parentPort.on('message', (data) => (ready ? self.onmessage({ data }) : queue.push(data)))
const start = workerData.url ? import(workerData.url) : Promise.resolve(eval(workerData.source))
start.then(() => {
  ready = true
  queue.splice(0).forEach((data) => self.onmessage({ data }))
})
`

export class NodeWorker {
  /** `url` of a worker module, or `source`: a script run as the worker's body. */
  constructor({ url, source }) {
    this.onmessage = null
    this.onerror = null
    this.thread = new ThreadWorker(BOOT, { eval: true, workerData: { url: url && String(url), source } })
    this.exited = new Promise((resolve) => this.thread.once('exit', resolve))
    this.thread.on('message', (data) => this.onmessage?.({ data }))
    this.thread.on('error', (error) => this.onerror?.(error))
    this.terminated = false
  }

  postMessage(message, transfer) {
    this.thread.postMessage(message, transfer)
  }

  terminate() {
    this.terminated = true
    this.thread.terminate()
  }
}
