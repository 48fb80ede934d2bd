// The HTTP request instance: every request of the page, including those the
// cloud client sends, passes these interceptors.
import axios from 'axios'
import { Message, Notification } from '@arco-design/web-vue'
import { progress } from './progress'
import { TOKEN_KEY } from '../auth'
import { companyLost, replaceRoute } from './navigation'
import {
  COMPANY_LOST_CODE,
  COMPANY_MEMBER_TEXT,
  TOKEN_INVALID_TEXT,
  TOKEN_LOST_CODES,
  businessErrorText,
  httpStatusText,
} from './errors'

const SHORT_MESSAGE_LENGTH = 15

export const instance = axios.create({ baseURL: '/', timeout: 30000 })

function onRequest(config) {
  if (!config.hideLoading) progress.start()
  const token = localStorage.getItem(TOKEN_KEY)
  if (token) config.headers.set('token', token)
  return config
}

function onRequestError(error) {
  progress.done()
  return Promise.reject(error)
}

// The platform wraps the answer ({ success, data }); cloud objects report
// errCode/errMsg, cloud functions code/message.
function answerCode(body) {
  const { code, message, success, errCode, data = {} } = body ?? {}
  if (success) {
    return {
      code: data?.code ?? data?.errCode,
      message: data?.message ?? data?.errMsg,
    }
  }
  return { code: code ?? errCode, message }
}

function showError(text) {
  if (text.length <= SHORT_MESSAGE_LENGTH) Message.error(text)
  else Notification.error({ title: '错误', content: text })
}

function onResponse(response) {
  progress.done()
  const { code, message } = answerCode(response.data)
  if (TOKEN_LOST_CODES.includes(code)) {
    replaceRoute('/login')
    return Promise.reject(new Error(TOKEN_INVALID_TEXT))
  }
  if (code === COMPANY_LOST_CODE) {
    companyLost()
    replaceRoute('/403')
    return Promise.reject(Object.assign(new Error(COMPANY_MEMBER_TEXT), { code }))
  }
  if (code) showError(businessErrorText(code, message))
  return response
}

function onResponseError(error) {
  progress.done()
  Message.clear()
  Message.error(httpStatusText(error.response?.status))
  return Promise.reject(error)
}

instance.interceptors.request.use(onRequest, onRequestError)
instance.interceptors.response.use(onResponse, onResponseError)
