// Settlement records of documents and the receivable and payable report.
import { http } from '@/utils/request'

export const listSettleOrders = (query) => http.get('finance/settle/listOrders', { ...query, origin: 'pc' })
export const listStoreSettleStats = (query) => http.get('finance/settle/listStoreSettleStats', { ...query, type: 'store', version: 2 })
export const listSupplierSettleStats = (query) =>
  http.get('finance/settle/listSupplierSettleStats', { ...query, type: 'supplier', version: 2 })
