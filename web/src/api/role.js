// Role actions: named sets of permission codes.
import { http } from '@/utils/request'

export const listRole = (query) => http.get('organization/role/list', query)
export const getRole = (id) => http.get('organization/role/detail', { id })
// `data` holds only the fields to change (the permission dialog sends the codes alone).
export const saveRole = (data, id = '') => http.post('organization/role/save', { data, id })
export const deleteRole = (ids) => http.post('organization/role/delete', { ids })
