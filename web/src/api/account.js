// Cash and bank account actions: list with balances, read, save, delete, balance corrections.
import { http } from '@/utils/request'

export const listAccount = (query) => http.get('finance/account/listAccount', query)
export const getAccount = (id) => http.get('finance/account/getAccount', { id })
export const saveAccount = (id, data) => http.post('finance/account/saveAccount', { id, data })
export const deleteAccount = (id) => http.post('finance/account/deleteAccount', { id })
export const modifyAccountBalance = (id, data) => http.post('finance/account/modifyAccountBalance', { id, data })
export const listCorrections = (id, query = {}) => http.get('finance/account/listCorrections', { ...query, id })
