// Goods category actions; the list answers the whole tree.
import { http } from '@/utils/request'

export const listCategory = (query = {}) => http.get('goods/category/listCategory', { ...query, tree: true })
export const getCategory = (id) => http.get('goods/category/getCategory', { id })
export const saveCategory = (id, data) => http.post('goods/category/saveCategory', { id, data })
export const deleteCategory = (id) => http.post('goods/category/deleteCategory', { id })
