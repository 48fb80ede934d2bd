// Stock warnings: goods outside their thresholds, negative stock, batches near expiry, and the
// threshold settings of a goods or a category.
import { http } from '@/utils/request'

export const listGoodsWarn = (query) => http.get('stock/warning/listGoodsWarn', query)
export const listBatchWarn = (query) => http.get('stock/warning/listBatchWarn', query)
export const updateGoodsWarn = (data) => http.post('stock/warning/updateGoodsWarn', data)
