// Dictionary actions. Writes travel as get too: the back end routes by the action alone; `id` "" creates.
import { http } from '@/utils/request'

export const listDict = (query) => http.get('system/dict/listDict', query)
export const getDict = (query) => http.get('system/dict/getDict', query)
export const saveDict = (data, id = '') => http.get('system/dict/saveDict', { data, id })
export const deleteDict = (id) => http.get('system/dict/deleteDict', { id })
export const listDictItem = (query) => http.get('system/dict/listDictItem', query)
export const getDictItem = (id) => http.get('system/dict/getDictItem', { id })
export const saveDictItem = (data, id = '') => http.get('system/dict/saveDictItem', { data, id })
export const getDictData = () => http.get('system/dict/getDictData')
export const deleteDictItem = (id) => http.get('system/dict/deleteDictItem', { id })
