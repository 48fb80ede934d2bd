// `window.uni`: the small browser adapter through which the cloud client
// reaches storage, device information and the network. Network calls go
// through the request wrapper, so the interceptors see every one of them.
import { appConfig } from './appConfig'
import { http } from './http'
import { instance } from './instance'
import { getDeviceInfo } from '@/utils/common'

function getStorageSync(key) {
  const text = localStorage.getItem(key)
  if (text === null) return ''
  if (text.startsWith('{') || text.endsWith('}')) {
    try {
      return JSON.parse(text)
    } catch {
      return text
    }
  }
  return text
}

function setStorageSync(key, value) {
  localStorage.setItem(key, typeof value === 'object' && value !== null ? JSON.stringify(value) : value)
}

function getSystemInfoSync() {
  const device = getDeviceInfo()
  return {
    APPID: appConfig.appId,
    appId: appConfig.appId,
    DEVICEID: device.deviceId,
    deviceId: device.deviceId,
    appLanguage: navigator.language || 'zh-CN',
    appName: appConfig.name,
    appVersion: appConfig.version,
    version: appConfig.version,
    browserName: device.browser.name,
    browserVersion: device.browser.version,
    deviceModel: 'PC',
    deviceOrientation: 'portrait',
    deviceType: 'pc',
    devicePixelRatio: window.devicePixelRatio,
    ua: navigator.userAgent,
    windowHeight: window.screen.height,
    windowWidth: window.screen.width,
    uniPlatform: 'web',
  }
}

async function request({ url, method, data, header, responseType = 'json', complete, fail }) {
  try {
    const body = await http.request({ url, method, data, headers: header, responseType })
    complete?.({ data: body, statusCode: 200, header })
    return body
  } catch (error) {
    fail?.(error)
    throw error
  }
}

function multipart(formData, filePath) {
  const form = new FormData()
  for (const [key, value] of Object.entries(formData ?? {})) form.append(key, value)
  form.append('file', filePath)
  return form
}

function uploadFile({ url, filePath, formData, header, success, fail, complete }) {
  let listener = null
  const sending = instance
    .post(url, multipart(formData, filePath), {
      headers: { ...header, 'Content-Type': 'multipart/form-data' },
      onUploadProgress: ({ loaded, total }) =>
        listener?.({
          progress: total ? Math.round((loaded / total) * 100) : 0,
          totalBytesSent: loaded,
          totalBytesExpectedToSend: total,
        }),
    })
    .then((response) => ({ data: response.data, statusCode: 200, header: response.headers }))
  if (!success && !fail && !complete) return sending
  sending.then(
    (result) => {
      success?.(result)
      complete?.(result)
    },
    (error) => {
      fail?.(error)
      complete?.(error)
    },
  )
  return { onProgressUpdate: (callback) => (listener = callback) }
}

// Downloads answer the caller (the platform's own adapter left it hanging).
async function downloadFile({ url, header, success, fail, complete }) {
  try {
    const response = await instance.get(url, { headers: header, responseType: 'blob' })
    const result = { tempFilePath: URL.createObjectURL(response.data), statusCode: 200, header: response.headers }
    success?.(result)
    complete?.(result)
    return result
  } catch (error) {
    fail?.(error)
    complete?.(error)
    throw error
  }
}

export const uniAdapter = {
  getStorageSync,
  setStorageSync,
  getSystemInfoSync,
  request,
  uploadFile,
  downloadFile,
}

export function installUniAdapter() {
  window.uni = uniAdapter
}
