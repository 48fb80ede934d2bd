// A page whose code fails to load (the connection dropped, the server was too busy, the program
// was updated meanwhile) would leave the address and the page as they were with nothing said:
// the user is told, and may try the navigation again or reload the program at the page he asked for.
import { Modal } from '@arco-design/web-vue'
import { emitRouteChange } from './route-listener'

// What Chromium, WebKit, Firefox and the build's style preloader say when a lazy module fails.
const LOAD_FAILURE = /dynamically imported module|Importing a module script failed|error loading dynamically|Unable to preload CSS/i

export const isLoadFailure = (error) => LOAD_FAILURE.test(String(error?.message ?? ''))

export function setupLoadFailure(router, { reload = () => window.location.reload() } = {}) {
  let asking = false
  router.onError((error, to) => {
    if (!isLoadFailure(error)) return
    // The menu and the breadcrumb had already moved on to the page that did not open.
    emitRouteChange(router.currentRoute.value, to)
    if (asking) return
    asking = true
    Modal.confirm({
      title: '页面加载失败',
      content: '网络不稳定或服务繁忙，页面未能打开。请重试，或刷新页面后再打开。',
      okText: '重试',
      cancelText: '刷新页面',
      closable: false,
      maskClosable: false,
      escToClose: false,
      onOk: () => {
        asking = false
        // A second failure is told again through this handler.
        router.push(to.fullPath).catch(() => {})
      },
      onCancel: () => {
        // The address still names the old page: the program starts again at the new one.
        window.history.replaceState(window.history.state, '', router.resolve(to).href)
        reload()
      },
    })
  })
}
