// Member actions the pickers read: the company's members.
import { http } from '@/utils/request'

export const listMember = (query) => http.get('organization/member/list', query)
