// The company's stored files, for the file manager.
import { http } from '@/utils/request'

// Sent with the leading slash, as the back end names it.
export const getFileList = (fileType) => http.get('/file/getFileList', { fileType })
