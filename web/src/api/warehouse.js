// Warehouse actions, including the stock-taking lock.
import { http } from '@/utils/request'

export const listWarehouse = (query = {}) => http.get('stock/warehouse/list', query)
export const saveWarehouse = (id, data) => http.post('stock/warehouse/save', { id, data })
export const deleteWarehouse = (id) => http.post('stock/warehouse/delete', { id })
export const updateWarehouseLock = (id, locked) => http.post('stock/warehouse/updateLock', { id, locked })
