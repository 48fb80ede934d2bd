// Texts shown when a request fails, by HTTP status and by service error code.
export const NETWORK_ERROR_TEXT = '系统异常, 请检查网络或联系管理员！'
export const UNKNOWN_ERROR_TEXT = '发生异常'
export const TOKEN_INVALID_TEXT = 'Token失效, 请重新登录'
export const COMPANY_MEMBER_TEXT = '当前账号非该商户成员，无权限访问'

export const HTTP_STATUS_TEXTS = {
  200: '服务器成功返回请求的数据',
  201: '新建或修改数据成功',
  202: '一个请求已经进入后台排队（异步任务）',
  204: '删除数据成功',
  400: '请求错误(400)',
  401: '未授权，请重新登录(401)',
  403: '拒绝访问(403)',
  404: '请求出错(404)',
  408: '请求超时(408)',
  500: '服务器错误(500)',
  501: '服务未实现(501)',
  502: '网络错误(502)',
  503: '服务不可用(503)',
  504: '网络超时(504)',
}

export const ERROR_CODE_TEXTS = {
  'uni-id-invalid-password': '密码错误, 请重新输入',
  'uni-id-account-not-exists': '账号不存在',
  'uni-id-invalid-username': '账号校验错误',
  'uni-id-password-error': '密码错误, 请重新输入',
  'uni-id-captcha-required': '请输入验证码',
  'uni-captcha-verify-fail': '验证码错误',
  'uni-id-check-token-failed': TOKEN_INVALID_TEXT,
  'uni-id-account-not-exists-in-current-app': '账号错误或未授权使用电脑端',
  'uni-id-company-member-failed': COMPANY_MEMBER_TEXT,
}

export const COMPANY_LOST_CODE = 'uni-id-company-member-failed'
export const TOKEN_LOST_CODES = ['uni-id-token-expired', 'uni-id-check-token-failed', 401]

export function httpStatusText(status) {
  return HTTP_STATUS_TEXTS[status] ?? NETWORK_ERROR_TEXT
}

export function businessErrorText(code, message) {
  return ERROR_CODE_TEXTS[code] || message || UNKNOWN_ERROR_TEXT
}
