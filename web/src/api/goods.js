// Goods actions: list, read, save, delete, look-up by code, import and export.
import { http } from '@/utils/request'

export const listGoods = (query) => http.get('goods/index/listGoods', query)
export const getGoods = (goodsId, query = {}) => http.get('goods/index/getGoods', { ...query, goodsId })
export const getGoodsByCode = (code) => http.get('goods/index/getGoodsByCode', { code })
export const saveGoods = (goodsId, data) => http.post('goods/index/saveGoods', { goodsId, data, version: 'v2' })
export const deleteGoods = (goodsId) => http.get('goods/index/deleteGoods', { goodsId })
export const importGoods = (data) => http.post('goods/index/importGoods', { data })
export const exportGoods = (query) => http.post('goods/index/exportGoods', { ...query, origin: 'pc' })
