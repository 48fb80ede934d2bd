// The initialised serverless client `uniCloud` with the two methods the page
// adds: `requestV2` (one action of a cloud function) and `uploadTempFile`.
// `setupCloud()` runs once at boot, before the router and the stores.
import { appConfig } from '@/utils/request/appConfig'
import { installUniAdapter, uniAdapter } from '@/utils/request/uniAdapter'
import { COMPANY_ID_KEY } from '@/utils/auth'
import { createCloudClient } from './client'

export const uniCloud = createCloudClient(uniAdapter)

uniCloud.requestV2 = function requestV2({ url, data, params, target }) {
  return uniCloud.callFunction({
    name: target || appConfig.cloud.main,
    data: {
      action: url,
      data: data || params || {},
      companyId: localStorage.getItem(COMPANY_ID_KEY) || null,
    },
  })
}

function tempFileName() {
  const now = new Date()
  const month = `${now.getFullYear()}${String(now.getMonth() + 1).padStart(2, '0')}`
  const random = Math.random().toString(36).slice(-4)
  return `${month}/${now.getTime()}-${random}.pdf`
}

uniCloud.uploadTempFile = function uploadTempFile({ file, cloudPath = 'temp-cloud-file' }) {
  return uniCloud.uploadFile({
    filePath: file,
    cloudPath: `${cloudPath}/${tempFileName()}`,
    companyId: localStorage.getItem(COMPANY_ID_KEY) || '',
    cloudPathAsRealPath: true,
  })
}

export function setupCloud() {
  installUniAdapter()
  uniCloud.init(appConfig.cloud.envs.default)
  window.uniCloud = uniCloud
  return uniCloud
}
