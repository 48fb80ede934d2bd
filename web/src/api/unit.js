// Unit-of-measure actions; a reorder sends every row id in the new order.
import { http } from '@/utils/request'

export const listUnit = (query = {}) => http.get('goods/units/listUnit', query)
export const getUnit = (id) => http.get('goods/units/getUnit', { id })
export const saveUnit = (id, data) => http.post('goods/units/saveUnit', { id, data })
export const deleteUnit = (id) => http.post('goods/units/deleteUnit', { id })
export const sortUnit = (sortIds) => http.post('goods/units/sortUnit', { sortIds })
