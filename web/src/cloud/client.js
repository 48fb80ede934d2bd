// Our serverless client: speaks pelor-cloud's protocol and reaches the network
// and storage only through the `uni` adapter it is given.
export const TOKEN_KEY = 'uni_id_token'
export const TOKEN_EXPIRED_KEY = 'uni_id_token_expired'

function platformError(body) {
  const error = new Error(body?.error?.message || '云服务调用失败')
  error.code = body?.error?.code
  return error
}

function objectError(answer) {
  const error = new Error(answer.errMsg || String(answer.errCode))
  error.code = answer.errCode
  error.errCode = answer.errCode
  error.errMsg = answer.errMsg
  return error
}

export function createCloudClient(uni) {
  let endpoint = ''

  function clientInfo() {
    const info = uni.getSystemInfoSync()
    return { deviceId: info.deviceId, appId: info.appId, appVersion: info.appVersion }
  }

  function keepNewToken(answer) {
    const renewed = answer?.newToken
    if (!renewed?.token) return
    uni.setStorageSync(TOKEN_KEY, renewed.token)
    uni.setStorageSync(TOKEN_EXPIRED_KEY, String(renewed.tokenExpired ?? ''))
  }

  async function post(path, body) {
    const reply = await uni.request({
      url: `${endpoint}${path}`,
      method: 'POST',
      data: { ...body, clientInfo: clientInfo() },
      header: { 'content-type': 'application/json' },
    })
    if (!reply?.success) throw platformError(reply)
    keepNewToken(reply.data)
    return reply.data
  }

  const client = {
    init({ endpoint: url }) {
      endpoint = url.replace(/\/+$/, '')
      return client
    },

    async callFunction({ name, data = {} }) {
      return { result: await post(`/fn/${encodeURIComponent(name)}`, data) }
    },

    // Cloud objects: `importObject('uni-id-co').login({...})`. Errors reject
    // with `code`/`errCode`; the page shows its own texts (custom interface).
    importObject(name) {
      const base = `/obj/${encodeURIComponent(name)}/`
      return new Proxy(
        {},
        {
          get: (_, method) =>
            typeof method !== 'string' || method === 'then'
              ? undefined
              : async (...params) => {
                  const answer = await post(base + encodeURIComponent(method), { params })
                  if (answer?.errCode) throw objectError(answer)
                  return answer
                },
        },
      )
    },

    // `companyId`: the company a hand-off file is made in, whose storage it counts for.
    uploadFile({ filePath, cloudPath, companyId, onUploadProgress }) {
      return new Promise((resolve, reject) => {
        const task = uni.uploadFile({
          url: `${endpoint}/file`,
          filePath,
          formData: companyId ? { cloudPath, companyId } : { cloudPath },
          success: ({ data }) => resolve({ fileID: data.fileID, url: data.url }),
          // A refusal (no room left, too many uploads) rejects with the server's own message.
          fail: (error) => reject(error?.response?.data?.error ? platformError(error.response.data) : error),
        })
        task.onProgressUpdate(({ totalBytesSent, totalBytesExpectedToSend }) =>
          onUploadProgress?.({ loaded: totalBytesSent, total: totalBytesExpectedToSend }),
        )
      })
    },
  }
  return client
}
