// Income and expense subjects: the tree, save, delete and the import of standard subjects.
import { http } from '@/utils/request'

export const listSubject = () => http.get('finance/subject/listSubject', { type: 'incomepay', tree: true })
export const saveSubject = (data, id = '') => http.post('finance/subject/saveSubject', { data, id })
export const deleteSubject = (id) => http.post('finance/subject/deleteSubject', { id })
export const importSubject = (datas) => http.post('finance/subject/importSubject', { type: 'incomepay', datas })
