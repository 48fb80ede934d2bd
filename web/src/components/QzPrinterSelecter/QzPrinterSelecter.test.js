import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { setupCloud } from '@/cloud'
import { usePrintStore } from '@/stores/printer'
import { fnAnswer, installFakeServer } from '../../../tests/helpers/fakeCloud'

// The client each printer id gives, as the registry would.
const clients = vi.hoisted(() => new Map())
vi.mock('@/utils/printer', async (original) => ({
  ...(await original()),
  getPrinterInstance: async (id) => {
    const client = clients.get(id)
    if (!client) throw new Error('连接打印设备失败, 请检查打印组件是否启动')
    return client
  },
}))
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))

const { default: QzPrinterSelecter } = await import('./index.vue')

const STORED = [
  { _id: 'p1', name: '前台中转', type: 'cloud-trans', state: 1, serverUrl: 'wss://relay' },
  { _id: 'p2', name: '停用的', type: 'cloud-trans', state: 0 },
  { _id: 'p3', name: '云打印', type: 'cn-cloud-print', state: 1 },
]

beforeEach(() => {
  setActivePinia(createPinia())
  setupCloud()
  clients.clear()
  installFakeServer(() => fnAnswer({ code: 0, data: STORED }))
})

function mountPicker(props = {}) {
  const store = usePrintStore()
  return mount(
    {
      components: { QzPrinterSelecter },
      setup: () => ({ store, props }),
      template: '<QzPrinterSelecter v-model:printer-id="store.usePrinterId" v-model:device-id="store.useDeviceId" v-bind="props" />',
    },
    { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body },
  )
}

describe('printer store', () => {
  it('lists the two built-in printers first, then the stored ones in use', async () => {
    const store = usePrintStore()
    await store.loadPrinters()
    expect(store.printers.map((printer) => printer.name)).toEqual(['默认打印', '菜鸟打印', '前台中转', '云打印'])
    expect(store.getUseTemplate('payment').orders_type).toEqual(['payment'])
    expect(store.getUseTemplate('sales')._id).toBe('a4')
  })
})

describe('printer picker', () => {
  it('offers only the allowed types', async () => {
    const store = usePrintStore()
    await store.loadPrinters()
    const picker = mountPicker({ allowTypes: ['cn-print', 'cn-cloud-print'] })
    await flushPromises()
    await picker.find('.qz-printer-selecter__printer').trigger('click')
    await flushPromises()
    const options = [...document.querySelectorAll('.arco-select-option')].map((node) => node.textContent.trim())
    expect(options).toEqual(['菜鸟打印', '云打印'])
  })

  it('replaces a device the client no longer reports by its default one, and remembers it', async () => {
    const store = usePrintStore()
    await store.loadPrinters()
    store.setPrinterId('p1')
    store.setDeviceId('Gone')
    clients.set('p1', { name: '前台中转', getDevices: async () => [{ name: 'Fake-1' }, { name: 'Fake-2', isDefault: true }] })
    mountPicker()
    await flushPromises()
    expect(store.useDeviceId).toBe('Fake-2')
  })

  it('keeps the printer the user chose when the connection to the earlier one ends later', async () => {
    const store = usePrintStore()
    await store.loadPrinters()
    store.setPrinterId('p1')
    let connectRelay
    clients.set('p1', new Promise((resolve) => (connectRelay = resolve)))
    clients.set('p3', { name: '云打印', getDevices: async () => [{ name: 'IMEI-1', isDefault: true }] })
    const picker = mountPicker()
    await flushPromises()
    await picker.find('.qz-printer-selecter__printer').trigger('click')
    await flushPromises()
    ;[...document.querySelectorAll('.arco-select-option')].find((node) => node.textContent.trim() === '云打印').click()
    await flushPromises()
    connectRelay({ name: '前台中转', getDevices: async () => [{ name: 'Fake-2', isDefault: true }] })
    await flushPromises()
    expect([store.usePrinterId, store.useDeviceId]).toEqual(['p3', 'IMEI-1'])
  })

  it('a printer that cannot be reached clears the device', async () => {
    const store = usePrintStore()
    await store.loadPrinters()
    store.setPrinterId('p3')
    store.setDeviceId('D1')
    mountPicker()
    await flushPromises()
    expect(store.useDeviceId).toBe('')
  })
})

const failShown = () =>
  [...document.querySelectorAll('.arco-modal')].some((modal) => modal.style.display !== 'none' && modal.textContent.includes('连接失败'))

describe('printer picker before the printer list has loaded', () => {
  it('shows the devices loading, not 连接失败, until the chosen printer is listed', async () => {
    document.body.innerHTML = ''
    const store = usePrintStore()
    store.setPrinterId('p1')
    let answerList
    installFakeServer(() => new Promise((resolve) => (answerList = () => resolve(fnAnswer({ code: 0, data: STORED })))))
    clients.set('p1', { name: '前台中转', getDevices: async () => [{ name: 'Fake-1', isDefault: true }] })
    const picker = mountPicker()
    await flushPromises()
    // The device list opened while the printers are still on their way.
    await picker.find('.qz-printer-selecter__device').trigger('click')
    await flushPromises()
    expect(failShown()).toBe(false)
    expect(picker.find('.qz-printer-selecter__device .arco-select-view-suffix .arco-icon-loading').exists()).toBe(true)
    answerList()
    await flushPromises()
    expect(store.useDeviceId).toBe('Fake-1')
    expect(failShown()).toBe(false)
  })
})
