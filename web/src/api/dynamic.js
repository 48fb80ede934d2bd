// Computed columns the page cannot evaluate itself, on the common cloud function.
import { http } from '@/utils/request'

export const getRowDatas = (row, columns) => http.post('dynamic/getRowDatas', { row, columns }, { target: 'pelor-common' })
