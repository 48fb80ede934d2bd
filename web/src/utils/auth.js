// Sign-in state in browser storage: token, its expiry and the current company.
import { TOKEN_EXPIRED_KEY, TOKEN_KEY } from '@/cloud/client'

export { TOKEN_EXPIRED_KEY, TOKEN_KEY }
export { isExternal } from './common'
export const COMPANY_ID_KEY = 'uni_company_id'

export const getToken = () => localStorage.getItem(TOKEN_KEY)
export const setToken = (token) => localStorage.setItem(TOKEN_KEY, token)
export const removeToken = () => localStorage.removeItem(TOKEN_KEY)

export const getTokenExpired = () => Number(localStorage.getItem(TOKEN_EXPIRED_KEY)) || 0
export const removeTokenExpired = () => localStorage.removeItem(TOKEN_EXPIRED_KEY)

export const getCompanyId = () => localStorage.getItem(COMPANY_ID_KEY)
export const setCompanyId = (id) => (id ? localStorage.setItem(COMPANY_ID_KEY, id) : localStorage.removeItem(COMPANY_ID_KEY))
export const removeCompanyId = () => localStorage.removeItem(COMPANY_ID_KEY)
