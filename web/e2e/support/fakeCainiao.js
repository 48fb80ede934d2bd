// A stand-in for the Cainiao print component (a Windows program): a WebSocket server on a free
// port that speaks its JSON commands. "getPrinters" lists Fake-1 and Fake-2 (Fake-2 the
// default). "print" is answered as the test asks: success (then "notifyPrintResult" rendered
// and printed), a failure with a message, silence, or a closed connection. Before answering a
// print it fetches every document's templateURL, as the component does, and fails the job when
// the address does not give a PDF (for a waybill: its template). It logs what it received and
// what it fetched.
import { WebSocketServer } from 'ws'

export const FAKE_PRINTERS = [{ name: 'Fake-1' }, { name: 'Fake-2' }]

async function fetchDocument(url) {
  try {
    const response = await fetch(url)
    const bytes = Buffer.from(await response.arrayBuffer())
    return { url, status: response.status, pdf: bytes.subarray(0, 5).toString('latin1') === '%PDF-', bytes }
  } catch (error) {
    return { url, status: 0, pdf: false, error: error.message }
  }
}

export async function startFakeCainiao({ printers = FAKE_PRINTERS, defaultPrinter = 'Fake-2' } = {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 })
  const log = { requests: [], pings: 0, fetched: [], connections: 0 }
  let answer = { kind: 'success' }
  const waiters = []
  const wake = () => waiters.splice(0).forEach((resolve) => resolve())

  async function onPrint(socket, message) {
    const { task = {} } = message
    const reply = (status, msg = '') => socket.send(JSON.stringify({ cmd: 'print', requestID: message.requestID, taskID: task.taskID, status, msg }))
    if (answer.kind === 'silent') return
    if (answer.kind === 'close') return socket.close()
    if (answer.kind === 'fail') return reply('failed', answer.msg)
    const urls = (task.documents ?? []).flatMap((document) => (document.contents ?? []).map((content) => content.templateURL)).filter(Boolean)
    for (const url of urls) {
      const fetched = await fetchDocument(url)
      log.fetched.push(fetched)
      wake()
      // A waybill's address is its layout template; any other print's is the PDF itself.
      const usable = task.printType === 'templatePrint' ? fetched.status === 200 : fetched.pdf
      if (!usable) return reply('failed', '文档下载失败')
    }
    reply('success')
    const notify = (taskStatus) => socket.send(JSON.stringify({ cmd: 'notifyPrintResult', taskID: task.taskID, printer: task.printer, taskStatus, printStatus: [{ documentID: task.documents?.[0]?.documentID, status: taskStatus }] }))
    notify('rendered')
    notify('printed')
  }

  server.on('connection', (socket) => {
    log.connections++
    socket.on('message', (data) => {
      const text = data.toString()
      if (text === 'ping') return log.pings++
      let message
      try {
        message = JSON.parse(text)
      } catch {
        return
      }
      log.requests.push(message)
      wake()
      if (message.cmd === 'getPrinters') socket.send(JSON.stringify({ cmd: 'getPrinters', requestID: message.requestID, printers, defaultPrinter }))
      if (message.cmd === 'print') onPrint(socket, message)
    })
  })
  await new Promise((resolve) => server.on('listening', resolve))
  const { port } = server.address()

  return {
    url: `ws://127.0.0.1:${port}`,
    port,
    log,
    /** 'success', 'silent', 'close' or `{ fail: '缺纸' }` for the prints that follow. */
    answerWith(mode) {
      answer = typeof mode === 'object' ? { kind: 'fail', msg: mode.fail } : { kind: mode }
    },
    prints: () => log.requests.filter((message) => message.cmd === 'print'),
    /** The component's end of each open connection. */
    sockets: () => [...server.clients],
    /** Resolves once `check(log)` holds. */
    async until(check, timeoutMs = 15000) {
      const deadline = Date.now() + timeoutMs
      while (!check(log)) {
        if (Date.now() > deadline) throw new Error(`the fake print component waited in vain: ${JSON.stringify(log.requests.map((r) => r.cmd))}`)
        await new Promise((resolve) => {
          waiters.push(resolve)
          setTimeout(resolve, 200)
        })
      }
      return log
    },
    async stop() {
      for (const client of server.clients) client.terminate()
      await new Promise((resolve) => server.close(resolve))
    },
  }
}
