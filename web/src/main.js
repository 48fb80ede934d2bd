// Boot, in the order the application depends on: cloud client and request layer,
// route hub, router with its guard, stores, directives, icon sprite, the first screen's part of the
// component kit, then mount (the rest of the kit, and its whole style sheet, load after the first
// screen; the host page links the first screen's share of the kit's styles).
import { setupCloud } from '@/cloud'
import '@/utils/request'
import '@/router/route-listener'
import router from '@/router'
import { pinia } from '@/stores'
import permissionDirectives from '@/permission/directives'
import { injectIconSprite } from '@/icons'
import { trackPageVisibility } from '@/utils/page-visibility'
import { startPrinterSweep } from '@/utils/printer/registry'
import { createApp } from 'vue'
import { Message, Notification } from '@arco-design/web-vue'
import { installFirstScreenKit, setupKitLoading } from '@/kit'
import App from './App.vue'
import '@/styles/index.css'
import 'virtual:utility-scales.css'

setupCloud()
injectIconSprite()
trackPageVisibility()
startPrinterSweep()

const app = createApp(App)
Message._context = app._context
Notification._context = app._context

installFirstScreenKit(app)
setupKitLoading(router)
app.use(router).use(pinia).use(permissionDirectives)
app.mount('#app')
