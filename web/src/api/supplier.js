// Supplier actions: list, read, save and delete.
import { http } from '@/utils/request'

export const listSupplier = (query) => http.get('supplierv2/index/listSupplier', { ...query, origin: 'pc' })
export const getSupplier = (supplierId) => http.get('supplierv2/index/getSupplier', { id: supplierId })
export const saveSupplier = (supplierId, data) => http.post('supplierv2/index/saveSupplier', { supplierId, data, version: 'v2' })
export const deleteSupplier = (supplierId) => http.post('supplierv2/index/deleteSupplier', { supplierId })
