// Sign-up and QR sign-in actions, and the account and captcha services.
import { http } from '@/utils/request'
import { uniCloud } from '@/cloud'

export const register = (form) => http.post('login/register', form)
export const checkRegister = (value) => http.post('login/checkRegister', { type: 'mobile', value })
export const createWxAppLoginQrCode = () => http.get('login/createWxAppLoginQrCode', {})
export const checkScanWxAppQrCode = (sceneId) => http.get('login/checkScanWxAppQrCode', { scene: 'pclogin', sceneId })

export const accountService = () => uniCloud.importObject('uni-id-co', { customUI: true })
export const captchaService = () => uniCloud.importObject('uni-captcha-co', { customUI: true })

export const sendSmsCode = ({ mobile, scene, captcha }) => accountService().sendSmsCode({ mobile, scene, captcha })
export const getImageCaptcha = (scene) => captchaService().getImageCaptcha({ scene })
