// WsClient: a WebSocket client that reconnects, keeps the connection alive with a heartbeat and
// hands each reply to the handlers of its command (`cmd`). After a close or a failed open it
// tries again 3, 6, 9, 12 and 15 s later (interval × attempt), then gives up with
// "reconnectFailed"; `disconnect` closes for good. Every peer message and every handler runs
// inside a catch: a bad frame or a throwing handler never breaks the client.
const DEFAULTS = Object.freeze({
  url: '',
  protocols: [],
  reconnectAttempts: 5,
  reconnectInterval: 3000,
  heartbeatInterval: 30000,
  heartbeatMessage: 'ping',
})

export class WsClient {
  constructor(options = {}) {
    this.options = { ...DEFAULTS, ...options }
    this.ws = null
    this.reconnectCount = 0
    this.isConnected = false
    this.isConnecting = false
    this.eventHandlers = new Map()
    this.messageHandlers = new Map()
    this.reconnectTimer = null
    this.heartbeatTimer = null
  }

  connect(url = this.options.url) {
    if (this.isConnected || this.isConnecting) return
    this.options.url = url
    this.isConnecting = true
    try {
      this.#attach(new WebSocket(url, this.options.protocols))
    } catch (error) {
      this.isConnecting = false
      this.emit('error', error)
      this.#reconnect()
    }
  }

  send(data) {
    if (!this.isConnected || !this.ws) return false
    try {
      this.ws.send(typeof data === 'object' && data !== null ? JSON.stringify(data) : data)
      return true
    } catch {
      return false
    }
  }

  sendJson(object) {
    return this.send(JSON.stringify(object))
  }

  on(event, handler) {
    if (!this.eventHandlers.has(event)) this.eventHandlers.set(event, new Set())
    this.eventHandlers.get(event).add(handler)
  }

  off(event, handler) {
    this.eventHandlers.get(event)?.delete(handler)
  }

  emit(event, data) {
    for (const handler of this.eventHandlers.get(event) ?? []) {
      try {
        handler(data)
      } catch {
        // one subscriber's fault is its own
      }
    }
  }

  onMessage(cmd, handler, replace = false) {
    if (replace || !this.messageHandlers.has(cmd)) this.messageHandlers.set(cmd, new Set())
    this.messageHandlers.get(cmd).add(handler)
  }

  /** Closes for good: no reconnection, also when the socket reports its close later. */
  disconnect(code = 1000, reason = 'Manual disconnect') {
    this.#stopHeartbeat()
    clearTimeout(this.reconnectTimer)
    this.reconnectTimer = null
    const ws = this.ws
    this.ws = null
    try {
      ws?.close(code, reason)
    } catch {
      // a socket still opening may refuse; it is dropped all the same
    }
    this.reconnectCount = 0
    this.isConnected = false
    this.isConnecting = false
  }

  getState() {
    return { isConnected: this.isConnected, isConnecting: this.isConnecting, reconnectCount: this.reconnectCount, url: this.options.url }
  }

  // Events of a socket this client has since dropped are ignored.
  #attach(ws) {
    this.ws = ws
    const current = () => this.ws === ws
    ws.onopen = () => {
      if (!current()) return
      this.isConnecting = false
      this.isConnected = true
      this.reconnectCount = 0
      this.#startHeartbeat()
      this.emit('open')
    }
    ws.onclose = (event) => {
      if (!current()) return
      this.ws = null
      this.isConnected = false
      this.isConnecting = false
      this.#stopHeartbeat()
      this.emit('close', event)
      this.#reconnect()
    }
    ws.onerror = (event) => {
      if (!current()) return
      this.#stopHeartbeat()
      this.emit('error', event?.error ?? new Error('WebSocket error'))
    }
    ws.onmessage = (event) => {
      if (current()) this.#dispatch(event.data)
    }
  }

  #dispatch(raw) {
    try {
      let message = raw
      try {
        message = JSON.parse(raw)
      } catch {
        // not JSON (the heartbeat's echo): only "rawMessage" sees it
      }
      this.emit('message', raw)
      if (message && typeof message === 'object' && typeof message.cmd === 'string') {
        for (const handler of this.messageHandlers.get(message.cmd) ?? []) {
          try {
            handler(message)
          } catch {
            // one handler's fault is its own
          }
        }
      }
      this.emit('rawMessage', message)
    } catch {
      // nothing a peer sends may break the client
    }
  }

  #reconnect() {
    clearTimeout(this.reconnectTimer)
    const { reconnectAttempts, reconnectInterval } = this.options
    if (this.reconnectCount >= reconnectAttempts) {
      this.reconnectTimer = null
      this.emit('reconnectFailed')
      return
    }
    this.reconnectCount++
    const delay = reconnectInterval * this.reconnectCount
    this.emit('reconnecting', { attempt: this.reconnectCount, maxAttempts: reconnectAttempts, delay })
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null
      this.connect()
    }, delay)
  }

  #startHeartbeat() {
    this.#stopHeartbeat()
    this.heartbeatTimer = setInterval(() => {
      if (this.isConnected) this.send(this.options.heartbeatMessage)
    }, this.options.heartbeatInterval)
  }

  #stopHeartbeat() {
    clearInterval(this.heartbeatTimer)
    this.heartbeatTimer = null
  }
}
