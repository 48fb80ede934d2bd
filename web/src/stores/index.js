import { createPinia } from 'pinia'
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate'

export const pinia = createPinia()
pinia.use(piniaPluginPersistedstate)

export { useAppStore } from './app'
export { useRouteStore, clearLocalCaches } from './route'
export { useTabsStore } from './tabs'
