// Delivery actions: delivery orders and their waybills, sender addresses, waybill templates, the
// courier lookups and the courier authorisation.
import { http } from '@/utils/request'

const post = (action) => (ordersId, data) => http.post(`deliver/orders/${action}`, data === undefined ? { ordersId } : { ordersId, data })

export const listOrders = (query = {}) => http.get('deliver/orders/listOrders', { ...query, origin: 'pc' })
export const getOrders = (ordersId) => http.get('deliver/orders/getOrders', { ordersId })
export const saveOrders = (id, data, from) => http.post('deliver/orders/saveOrders', { data, id: id ?? '', ...(from ? { from } : {}) })
export const createOrdersByWith = (type, datas) => http.post('deliver/orders/createOrdersByWith', { type, datas })
export const approvedOrders = post('approvedOrders')
export const completeOrders = post('completeOrders')
export const deleteOrders = post('deleteOrders')
/** Waybills of an order: `data` holds the template, printer, sender and `forceAgain`. */
export const deployOrders = post('deployOrders')
/** Removes the waybill {cpCode, waybillCode}, or every waybill with {}. */
export const deleteOrdersExpress = post('deleteOrdersExpress')

export const listAddress = (query = {}) => http.get('deliver/address/listAddress', query)
export const saveAddress = (id, data) => http.post('deliver/address/saveAddress', { data, id: id ?? '' })
export const deleteAddress = (id) => http.post('deliver/address/deleteAddress', { id })

export const listTemplate = (query = {}) => http.get('deliver/template/listTemplate', query)
export const saveTemplate = (id, data) => http.post('deliver/template/saveTemplate', { data, id: id ?? '' })
export const deleteTemplate = (id) => http.post('deliver/template/deleteTemplate', { id })

export const getExpressCompanys = () => http.get('deliver/common/getExpressCompanys', {})
export const getWaybillTemplates = (cpCode) => http.get('deliver/common/getWaybillTemplates', { cpCode })
export const getUseChannels = () => http.get('extends/express/getUseChannels', {})
export const getCainiaoAuthState = () => http.post('extends/thridparty/getCainiaoAuthState', {})
