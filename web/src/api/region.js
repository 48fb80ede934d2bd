// Administrative regions (provinces, cities, districts) by parent code; "" gives the provinces.
import { http } from '@/utils/request'

export const getRegions = (parentCode = '') => http.get('common/getRegions', { parentCode })
