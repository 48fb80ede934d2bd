// Company settings and column themes kept by the back end.
import { http } from '@/utils/request'

export const getSettingData = (name) => http.get('system/setting/getSettingData', { name })
export const saveSettingData = (name, data) => http.post('system/setting/saveSettingData', { name, data })
export const getSettings = (names) => http.post('system/setting/getSettings', { names })
export const getThemeData = (name) => http.get('system/setting/getThemeData', { name })
export const saveThemeData = (name, data) => http.post('system/setting/saveThemeData', { name, data })
export const listBillNoSet = (query) => http.get('system/setting/listBillNoSet', query)
export const saveBillNoSet = (data, id) => http.post('system/setting/saveBillNoSet', { data, id, version: 'v2' })
