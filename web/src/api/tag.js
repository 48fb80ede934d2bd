// System tags by type (customer tags are type "store"), with the number of customers per tag.
import { http } from '@/utils/request'

export const listTag = (query) => http.get('system/tag/listTag', { showCount: true, ...query })
export const getTag = (tagId) => http.get('system/tag/getTag', { tagId })
export const saveTag = (tagId, data) => http.post('system/tag/saveTag', { tagId, data })
export const deleteTag = (tagId) => http.post('system/tag/deleteTag', { tagId })
