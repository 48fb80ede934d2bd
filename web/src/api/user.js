// Actions of the signed-in user: login context, companies, routes and account.
import { http } from '@/utils/request'

export const getUserLoginInfo = () => http.post('user/getUserLoginInfo', {})
export const getUserCompany = (companyId) => http.get('user/getUserCompany', { companyId, setDefault: true })
export const getUserCompanys = () => http.post('user/getUserCompanys', {})
export const getUserInfo = () => http.post('user/getUserInfo', {})
export const getUserRoutes = () => http.get('user/getUserRoutes')
export const getUserAccount = () => http.post('user/getUserAccount', {})
export const updateUserAccount = (data, type) => http.post('user/updateUserAccount', { data, type })
export const checkUserName = (value) => http.post('user/checkUserName', { type: 'username', value })
