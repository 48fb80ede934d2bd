// Sales statistics and the home page's figures.
import { http } from '@/utils/request'

export const getHomeStatsData = () => http.get('dashboard/getHomeStatsData', {})
export const groupSalesStatsByDate = (query) => http.get('sales/report/groupSalesStatsByDate', { ...query, dateType: 'day' })
export const getSalesStatsData = (query) => http.get('sales/report/getSalesStatsData', { ...query, version: 2 })
export const listSalesStatsDetail = (query) => http.get('sales/report/listSalesStatsDetail', { ...query, version: 2 })
