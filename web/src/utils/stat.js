// Usage statistics: app start and page show/hide reports to the statistics object.
// Reports are fire-and-forget; they bypass the request layer so that a missing or
// slow statistics service never shows a progress bar or an error to the user.
import { appConfig } from '@/utils/request/appConfig'

let started = false

function report(event, payload = {}) {
  if (!started || typeof fetch !== 'function') return
  const url = `${appConfig.cloud.envs.default.endpoint}/obj/uni-stat-receiver/report`
  const body = JSON.stringify({ params: [{ event, ...payload, time: Date.now() }] })
  fetch(url, { method: 'POST', headers: { 'content-type': 'application/json' }, body, keepalive: true }).catch(() => {})
}

export function startStat() {
  if (started) return
  started = true
  report('launch', { appVersion: appConfig.version })
}

export const reportPageShow = (page) => report('pageShow', page)
export const reportPageHide = (page) => report('pageHide', page)
