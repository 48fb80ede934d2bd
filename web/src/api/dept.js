// Department actions: the tree members are filed under.
import { http } from '@/utils/request'

export const listDept = () => http.get('organization/department/list', { tree: true })
export const getDept = (id) => http.get('organization/department/detail', { id })
export const saveDept = (data, id = '') => http.post('organization/department/save', { data, id })
export const deleteDept = (ids) => http.post('organization/department/delete', { ids })
