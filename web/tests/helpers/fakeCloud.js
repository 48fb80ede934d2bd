// A fake of the network under the axios instance: each request is answered by
// a handler (method, url, body, headers) → { status, body } or a thrown error.
import { AxiosError } from 'axios'
import { instance } from '@/utils/request/instance'

export function installFakeServer(handler) {
  const calls = []
  instance.defaults.adapter = async (config) => {
    const body = typeof config.data === 'string' ? JSON.parse(config.data) : config.data
    const call = { method: config.method, url: config.url, body, headers: config.headers }
    calls.push(call)
    const reply = await handler(call, config)
    const response = { data: reply.body, status: reply.status ?? 200, statusText: '', headers: {}, config }
    if (response.status >= 400) {
      throw new AxiosError(`status ${response.status}`, 'ERR_BAD_RESPONSE', config, null, response)
    }
    return response
  }
  return calls
}

// Answers of pelor-cloud's protocol.
export const fnAnswer = (answer) => ({ body: { success: true, data: answer } })
export const objAnswer = (answer) => ({ body: { success: true, data: { errCode: 0, ...answer } } })
