// Brand actions; a reorder sends every row id in the new order.
import { http } from '@/utils/request'

export const listBrand = (query = {}) => http.get('goods/brand/listBrand', query)
export const getBrand = (id) => http.get('goods/brand/getBrand', { id })
export const saveBrand = (id, data) => http.post('goods/brand/saveBrand', { id, data })
export const deleteBrand = (id) => http.post('goods/brand/deleteBrand', { id })
export const sortBrand = (sortIds) => http.post('goods/brand/sortBrand', { sortIds })
