// The delivery list opened after a batch delivery: the new orders, ticked for printing; a state
// tab or the list opened without ids shows every order again.
import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { listOrders } from '@/api/deliver'
import DeliverList from './index.vue'

const route = reactive({ path: '/deliver/index', query: {} })
vi.mock('vue-router', () => ({ useRoute: () => route, useRouter: () => ({ push: vi.fn() }) }))
vi.mock('@/api/deliver', () => ({ listOrders: vi.fn(), deleteOrders: vi.fn() }))
vi.mock('@/permission', async (original) => ({ ...(await original()), hasPermission: () => true }))

const order = (id) => ({ _id: id, orders_no: `FH-${id}`, state: 1 })
let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  Object.assign(route, { path: '/deliver/index', query: { ordersIds: 'd1,d2' } })
  listOrders.mockImplementation(async (query) => ({ data: { data: (query.ordersIds ?? ['d1', 'd2', 'd3']).map(order), total: 3 } }))
})
afterEach(() => {
  wrapper?.unmount()
  vi.clearAllMocks()
})

const lastQuery = () => listOrders.mock.calls.at(-1)[0]
const ticked = () => wrapper.findComponent({ name: 'Table' }).props('selectedKeys')

describe('delivery list opened with order ids', () => {
  it('shows those orders ticked, and every order again from a state tab or a plain address', async () => {
    wrapper = mount(DeliverList, { global: { plugins: [ArcoVue, ArcoVueIcon] } })
    await flushPromises()
    expect(listOrders).toHaveBeenCalledTimes(1)
    expect(lastQuery()).toMatchObject({ ordersIds: ['d1', 'd2'], state: '' })
    expect(ticked()).toEqual(['d1', 'd2'])

    wrapper.findComponent({ name: 'RadioGroup' }).vm.$emit('change', 1)
    await flushPromises()
    expect(lastQuery()).not.toHaveProperty('ordersIds')

    route.query = { ordersIds: 'd3' }
    await flushPromises()
    expect(lastQuery().ordersIds).toEqual(['d3'])
    route.query = {}
    await flushPromises()
    expect(lastQuery()).not.toHaveProperty('ordersIds')
    expect(ticked()).toEqual([])
  })
})
