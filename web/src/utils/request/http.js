// The request wrapper every action module calls: `http.post(action, body)`
// sends one cloud-function call and resolves with its answer { code, message, data }.
import { instance } from './instance'
import { appConfig } from './appConfig'
import { uniCloud } from '@/cloud'

function failIfCode(answer) {
  if (answer?.code) {
    const error = new Error(answer.message)
    error.code = answer.code
    error.answer = answer
    throw error
  }
  return answer
}

async function request(options) {
  if (options.target) {
    const result = await uniCloud.requestV2(options)
    return failIfCode(result?.result ?? result)
  }
  const response = await instance.request(options)
  return failIfCode(response.data)
}

function call(action, payload, options = {}) {
  return request({ url: action, ...payload, ...options, target: options.target || appConfig.cloud.main })
}

export const http = {
  get: (action, query, options) => call(action, { params: query }, options),
  post: (action, body, options) => call(action, { data: body }, options),
  request,
}
