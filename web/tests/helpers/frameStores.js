import { createApp } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate'

/** A fresh store system with persistence, as the application installs it. */
export function freshPinia(...plugins) {
  const pinia = createPinia().use(piniaPluginPersistedstate)
  const app = createApp({})
  plugins.forEach((plugin) => app.use(plugin))
  app.use(pinia)
  setActivePinia(pinia)
  return pinia
}
