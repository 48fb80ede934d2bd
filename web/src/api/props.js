// Saved option attributes (the presets are added by the page, not stored).
import { http } from '@/utils/request'

export const listProps = (query = {}) => http.get('goods/props/listProps', query)
export const saveProps = (id, data) => http.post('goods/props/saveProps', { id, data })
export const deleteProps = (id) => http.post('goods/props/deleteProps', { id })
