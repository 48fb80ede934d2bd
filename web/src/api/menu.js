// The menu tree, as the back end serves the route tree.
import { http } from '@/utils/request'

// Both are sent with the leading slash, as the back end names them.
export const getMenuList = () => http.get('/system/menu/getMenuList')
export const getMenuDetail = (id) => http.get('/system/menu/getMenuDetail', { id })
