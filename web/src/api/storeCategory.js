// System categories by type (customer groups are type "store"); the list answers the tree.
import { http } from '@/utils/request'

export const listStoreCategory = (type) => http.get('system/category/listCategory', { type, tree: true })
export const getStoreCategory = (id) => http.get('system/category/getCategory', { id })
export const saveStoreCategory = (id, data) => http.post('system/category/saveCategory', { id, data })
export const deleteStoreCategory = (id) => http.post('system/category/deleteCategory', { id })
