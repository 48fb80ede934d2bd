// Browser and a stable device id (binds captchas to this installation).
import { UAParser } from 'ua-parser-js'

const DEVICE_ID_KEY = '__DC_STAT_UUID'

function newDeviceId() {
  const digits = crypto.getRandomValues(new Uint8Array(20))
  return Array.from(digits, (byte) => byte % 10).join('')
}

export function getDeviceInfo() {
  let deviceId = localStorage.getItem(DEVICE_ID_KEY)
  if (!deviceId) {
    deviceId = newDeviceId()
    localStorage.setItem(DEVICE_ID_KEY, deviceId)
  }
  const parsed = new UAParser(navigator.userAgent).getResult()
  return { browser: parsed.browser, cpu: parsed.cpu, device: parsed.device, deviceId }
}
