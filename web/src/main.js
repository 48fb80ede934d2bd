// Boot, in the order the application depends on: cloud client and request layer,
// route hub, router with its guard, stores, directives, icon sprite, then mount.
import { setupCloud } from '@/cloud'
import '@/utils/request'
import '@/router/route-listener'
import router from '@/router'
import { pinia } from '@/stores'
import '@/permission/catalog'
import permissionDirectives from '@/permission/directives'
import { injectIconSprite } from '@/icons'
import { trackPageVisibility } from '@/utils/page-visibility'
import { createApp } from 'vue'
import ArcoVue, { Card, Message, Notification } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import App from './App.vue'
import '@arco-design/web-vue/dist/arco.css'
import '@/styles/index.css'

setupCloud()
injectIconSprite()
trackPageVisibility()
Card.props.bordered.default = false

const app = createApp(App)
Message._context = app._context
Notification._context = app._context

app.use(router).use(pinia).use(ArcoVue).use(ArcoVueIcon).use(permissionDirectives)
app.mount('#app')

// Shared helpers for lazily loaded chunks (they may also import the modules directly).
export { router, pinia }
export * from '@/utils'
export { http } from '@/utils/request'
