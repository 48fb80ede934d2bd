// The notice offering a newer version, with its download progress: loaded only when there is one.
import { h, reactive } from 'vue'
import { Button, Message, Notification, Progress, Space } from '@arco-design/web-vue'
import { invoke, openChannel } from './bridge'

const RESTART_DELAY_MS = 2500

/** Download progress as a fraction from 0 to 1, two decimals. */
export function progressTracker() {
  let total = 0
  let downloaded = 0
  return (event) => {
    if (event.event === 'Started') total = event.data?.contentLength || 0
    if (event.event === 'Progress') downloaded += event.data?.chunkLength || 0
    return total ? Math.round((downloaded / total) * 100) / 100 : 0
  }
}

function downloadAndInstall(rid, onProgress) {
  const track = progressTracker()
  const channel = openChannel((event) => onProgress(track(event)))
  return invoke('plugin:updater|download_and_install', { onEvent: channel, rid })
}

/** Offers `update` in a notice that downloads and installs it, then restarts the program. */
export function showPrompt(update) {
  const id = String(Date.now())
  const state = reactive({ updating: false, percent: 0, cancelled: false })

  const cancel = () => {
    state.cancelled = true
    Notification.remove(id)
  }

  async function install() {
    state.updating = true
    try {
      await downloadAndInstall(update.rid, (percent) => (state.percent = percent))
      if (state.cancelled) return
      Notification.success({ id, title: '更新完成', content: '正在安装并重启应用...', duration: 2000 })
      setTimeout(() => invoke('plugin:process|restart').catch(() => {}), RESTART_DELAY_MS)
    } catch {
      Message.error('更新应用失败')
    }
  }

  Notification.info({
    id,
    title: `应用更新通知(版本号：${update.version})`,
    duration: 0,
    style: { width: '420px' },
    content: () =>
      h('div', [
        h('div', state.updating ? '正在更新，请稍候～' : '检测到应用新版本发布, 请您确认是否需要更新？'),
        state.updating ? h(Progress, { percent: state.percent, style: { marginTop: '8px' } }) : null,
      ]),
    footer: () =>
      h(Space, () => [
        h(Button, { type: 'secondary', size: 'small', onClick: cancel }, () => '取消'),
        h(Button, { type: 'primary', size: 'small', disabled: state.updating, onClick: install }, () => '立即更新'),
      ]),
  })
  return { id, state, install, cancel }
}
