import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate'
import { createApp } from 'vue'
import { clearLocalCaches } from './route'
import { useSettingStore } from './setting'

vi.mock('@/api/setting', () => ({ saveThemeData: vi.fn(async () => ({})), saveSettingData: vi.fn(async () => ({})) }))

beforeEach(() => {
  localStorage.clear()
  // installed in an app, as in the page, so the stored copy is written
  const pinia = createPinia().use(piniaPluginPersistedstate)
  createApp({}).use(pinia)
  setActivePinia(pinia)
})

describe('setting store at a company switch', () => {
  it('clearLocalCaches empties the open page’s themes and settings, not only the stored copy', async () => {
    const store = useSettingStore()
    await store.saveThemeSet('salesOrders', { columns: [{ name: 'goods_cnt' }] })
    await store.saveSystemSet('orders', { rounding: 2 })
    expect(JSON.parse(localStorage.getItem('setting')).themeSets.salesOrders).toBeTruthy()

    clearLocalCaches()
    expect([store.getThemeSet('salesOrders'), store.getSystemSet('orders')]).toEqual([{}, {}])
    expect(localStorage.getItem('setting')).toBeNull()
  })
})
