// Deleting whole areas of the company's data.
import { http } from '@/utils/request'

export const clearData = (clears) => http.post('system/reset/clearData', { clears })
