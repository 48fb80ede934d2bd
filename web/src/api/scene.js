// Scene QR codes: a step finished on the phone, picked up by polling.
import { http } from '@/utils/request'

export const createSceneQrCode = (scene, data) => http.post('common/createSceneQrCode', { scene, data })
export const getScene = (scene, sceneId) => http.get('common/getScene', { scene, sceneId })
