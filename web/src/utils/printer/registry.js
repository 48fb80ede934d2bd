// One client per configured printer. A client is made on first use by its type's factory and kept
// while its record's type, address and device stay the same; the sweep drops clients idle for more
// than a minute, never one with a job running or waiting.
import { PrinterType } from './types'

export const SWEEP_INTERVAL_MS = 5000
export const IDLE_LIMIT_MS = 60000

const clients = new Map()
const factories = new Map()

/** Registers the client class that serves printers of `types`. */
export function registerPrinterClient(types, create) {
  for (const type of types) factories.set(type, create)
}

const sameConnection = (client, config) =>
  client.type === (config.type || PrinterType.Local) &&
  client.serverUrl === (config.serverUrl ?? '') &&
  client.deviceId === (config.deviceId ?? '')

function createClient(printerId, config) {
  const create = factories.get(config.type || PrinterType.Local)
  if (!create) throw new Error('printer type error')
  return create({ ...config, printerId })
}

/** A connected client for the printer; an edited record takes effect at once. */
export async function getPrinterInstance(printerId, config) {
  const current = clients.get(printerId)
  if (current && sameConnection(current, config)) {
    await current.doWhenConnected()
    return current
  }
  if (current) removePrinter(printerId)
  const client = createClient(printerId, config)
  clients.set(printerId, client)
  await client.doWhenConnected()
  return client
}

export function getPrinterById(printerId) {
  return clients.get(printerId) ?? null
}

export function removePrinter(printerId) {
  const client = clients.get(printerId)
  clients.delete(printerId)
  client?.destroy()
}

export function sweepIdlePrinters(now = Date.now()) {
  for (const [printerId, client] of clients) {
    if (client.lastActiveTime && now - client.lastActiveTime > IDLE_LIMIT_MS && !client.isBusy()) removePrinter(printerId)
  }
}

let sweepTimer = null

/** Started once by the page; stopping is for tests. */
export function startPrinterSweep() {
  if (!sweepTimer) sweepTimer = setInterval(() => sweepIdlePrinters(), SWEEP_INTERVAL_MS)
  return () => {
    clearInterval(sweepTimer)
    sweepTimer = null
  }
}
