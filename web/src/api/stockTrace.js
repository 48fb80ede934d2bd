// Batch and serial-number records of traced goods: lists, look-ups by number, details.
import { http } from '@/utils/request'

export const listBatch = (query) => http.get('stock/trace/listBatch', query)
export const queryBatch = (query) => http.get('stock/trace/queryBatch', query)
export const getBatchDetail = (id) => http.get('stock/trace/getBatchDetail', { id })
export const listSerialNo = (query) => http.get('stock/trace/listSerialNo', query)
export const querySerialNo = (query) => http.get('stock/trace/querySerialNo', query)
export const getSerialDetail = (id) => http.get('stock/trace/getSerialDetail', { id })
