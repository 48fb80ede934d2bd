// QR sign-in: a login code scanned with the phone app, polled every 1.5 s
// while the QR tab is shown.
import { reactive } from 'vue'
import { checkScanWxAppQrCode, createWxAppLoginQrCode } from '@/api/login'
import { usePolling } from '@/components/SceneQrcode/usePolling'

export const QR_STATE = { WAITING: 0, SCANNED: 1, CONFIRMED: 9, EXPIRED: -1 }

export function useQrLogin(onToken) {
  const qr = reactive({ loading: false, qrcodeUrl: '', qrSceneId: '', qrScanState: 0, qrScanMessage: '' })

  async function pollOnce() {
    const { data } = await checkScanWxAppQrCode(qr.qrSceneId)
    qr.qrScanState = data?.state ?? 0
    qr.qrScanMessage = data?.message ?? ''
    if (data?.token) {
      onToken(data.token)
      return false
    }
    // A confirmation that carries no token signs nobody in: offer a retry.
    if (qr.qrScanState === QR_STATE.CONFIRMED) {
      qr.qrScanState = QR_STATE.EXPIRED
      qr.qrScanMessage = qr.qrScanMessage || '扫码登录失败，请重试'
      return false
    }
    return qr.qrScanState !== QR_STATE.EXPIRED
  }

  const polling = usePolling(pollOnce, 1500)

  async function start() {
    polling.stop()
    qr.loading = true
    try {
      const { data } = await createWxAppLoginQrCode()
      Object.assign(qr, { qrcodeUrl: data.qrcode, qrSceneId: data.sceneId, qrScanState: 0, qrScanMessage: '' })
      polling.start()
    } catch (error) {
      qr.qrScanMessage = error?.message || '获取二维码失败'
    } finally {
      qr.loading = false
    }
  }

  return { qr, start, stop: polling.stop }
}
