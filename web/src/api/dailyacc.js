// Daily income and expense records (and the system records filed with them).
import { http } from '@/utils/request'

export const listIncpay = (query) => http.get('finance/dailyacc/listOrders', query)
export const getIncpay = (ordersId) => http.get('finance/dailyacc/getOrders', { ordersId })
export const createIncpay = (data, type) => http.post('finance/dailyacc/createOrders', { ordersId: '', data, type })
export const approveIncpay = (ordersId) => http.post('finance/dailyacc/approvedOrders', { ordersId })
export const deleteIncpay = (ordersId) => http.post('finance/dailyacc/deleteOrders', { ordersId })
