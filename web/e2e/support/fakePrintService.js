// A stand-in for the local print service (a Windows program): a socket.io server on a free port
// that sends its printer list on connection and answers each "news" job as the test asks:
// success, an error message, or silence. It logs the tokens it was offered and the jobs it took.
import { createServer } from 'node:http'
import { Server } from 'socket.io'

export const FAKE_PRINTERS = [
  { name: 'Fake-1', isDefault: false },
  { name: 'Fake-2', isDefault: true },
]

export async function startFakePrintService({ printers = FAKE_PRINTERS } = {}) {
  const http = createServer()
  const io = new Server(http, { transports: ['websocket'], maxHttpBufferSize: 50e6 })
  const log = { tokens: [], jobs: [] }
  let answer = { kind: 'success' }
  const waiters = []

  io.on('connection', (socket) => {
    log.tokens.push(socket.handshake.auth?.token ?? null)
    socket.emit('printerList', printers)
    socket.on('news', (job) => {
      log.jobs.push(job)
      waiters.splice(0).forEach((wake) => wake())
      const reply = { templateId: job?.templateId, replyId: job?.id }
      // Releases of the designer library differ in the name of the success event: send both.
      if (answer.kind === 'success') ['success', 'successs'].forEach((event) => socket.emit(event, reply))
      if (answer.kind === 'error') socket.emit('error', { ...reply, msg: answer.msg })
    })
  })

  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve))
  const { port } = http.address()

  return {
    url: `ws://127.0.0.1:${port}`,
    log,
    /** 'success', 'silent', or `{ error: '缺纸' }` for the jobs that follow. */
    answerWith(mode) {
      answer = typeof mode === 'object' ? { kind: 'error', msg: mode.error } : { kind: mode }
    },
    /** Resolves once the service holds `count` jobs. */
    async jobsReceived(count, timeoutMs = 15000) {
      const deadline = Date.now() + timeoutMs
      while (log.jobs.length < count) {
        if (Date.now() > deadline) throw new Error(`the print service got ${log.jobs.length} of ${count} jobs`)
        await new Promise((resolve) => {
          waiters.push(resolve)
          setTimeout(resolve, 200)
        })
      }
      return log.jobs
    },
    async stop() {
      io.close()
      await new Promise((resolve) => http.close(resolve))
    },
  }
}
