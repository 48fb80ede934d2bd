// Customer actions: list, read, save, delete, batch tags and groups, import and export.
import { http } from '@/utils/request'

export const listStore = (query) => http.get('store/index/listStore', query)
export const getStore = (storeId) => http.get('store/index/getStore', { storeId })
export const saveStore = (storeId, data) => http.post('store/index/saveStore', { storeId, data })
export const deleteStore = (storeId) => http.post('store/index/deleteStore', { storeId })
export const exportStore = (query) => http.post('store/index/exportStore', query)
export const importStore = (data) => http.post('store/index/importStore', { data })
export const setStoreTags = (storeIds, tagIds) => http.post('store/index/setStoreTags', { storeIds, tagIds })
export const setStoreCates = (storeIds, cateIds) => http.post('store/index/setStoreCates', { storeIds, cateIds })
