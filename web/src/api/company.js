// The current company's profile.
import { http } from '@/utils/request'

export const getCompany = () => http.post('company/getCompany', {})
// The fields travel unwrapped: name, trade, contact, telephone, address, logoUrl, admin_name.
export const saveCompany = (profile) => http.post('company/saveCompany', profile)
