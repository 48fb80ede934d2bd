// Sales area actions; the list answers the whole tree.
import { http } from '@/utils/request'

export const listArea = (query = {}) => http.get('system/area/listArea', { ...query, tree: true })
export const getArea = (id) => http.get('system/area/getArea', { id })
export const saveArea = (id, data) => http.post('system/area/saveArea', { id, data })
export const deleteArea = (id) => http.post('system/area/deleteArea', { id })
