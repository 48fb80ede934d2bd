// Member actions: the company's members, their rights and their login accounts.
import { http } from '@/utils/request'

export const listMember = (query) => http.get('organization/member/list', query)
export const getMember = (id) => http.get('organization/member/detail', { id })
export const saveMember = (data, id = '') => http.post('organization/member/save', { data, id })
export const deleteMember = (ids) => http.post('organization/member/delete', { ids })
export const saveMemberAccount = (id, data) => http.post('organization/member/saveAccount', { id, data })
export const updateMemberAccount = (id, data) => http.post('organization/member/updateAccount', { id, data })
