import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import salesRefund from '@/api/salesRefund'
import QzOrdersSelecter from './index.vue'

vi.mock('@/api/salesRefund', () => ({ default: { listOrders: vi.fn() } }))
const { listOrders } = salesRefund

const row = (id) => ({ _id: id, orders_no: `TH${id}`, orders_date: 1, orders_total_money: 1000, unsettle_money: 1000 })
const PAGES = { 1: [row('a'), row('b')], 2: [row('c')] }

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
})

describe('open-order picker', () => {
  it('asks for the party\'s open orders, keeps ticks across pages and hands them over once', async () => {
    listOrders.mockImplementation(async (query) => ({ data: { data: PAGES[query.pageNo] ?? [], total: 3 } }))
    wrapper = mount(QzOrdersSelecter, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
    const success = vi.fn()
    wrapper.vm.show({ ordersType: 'sales-refund', reqParams: { settleState: 'unsettle', storeId: 's1' }, disabledIds: ['b'], success })
    await flushPromises()
    expect(listOrders.mock.calls[0][0]).toMatchObject({
      pageNo: 1,
      settleState: 'unsettle',
      storeId: 's1',
      ordersIds: [],
      keyword: '',
      viewMode: 'settle',
      sortFields: ['orders_date', 'asc'],
      origin: 'pc',
    })
    expect(listOrders.mock.calls[0][0]).not.toHaveProperty('startDay')

    const error = vi.spyOn(Message, 'error')
    const ok = () => [...document.body.querySelectorAll('.arco-modal-footer button')].find((node) => node.textContent.includes('确定'))
    ok().click()
    await flushPromises()
    expect(error).toHaveBeenCalledWith('未选中任何订单')
    expect(document.body.textContent).toContain('选择待结算订单')

    const table = wrapper.findComponent({ name: 'Table' })
    expect(table.props('data').map((item) => [item._id, item.orders_type, item.disabled])).toEqual([
      ['a', 'sales-refund', false],
      ['b', 'sales-refund', true],
    ])
    table.vm.$emit('select', ['a'])
    await flushPromises()
    table.props('pagination').onChange(2)
    await flushPromises()
    wrapper.findComponent({ name: 'Table' }).vm.$emit('select', ['a', 'c'])
    await flushPromises()
    ok().click()
    await flushPromises()
    expect(success.mock.calls[0][0].map((item) => item._id)).toEqual(['a', 'c'])
    expect(wrapper.emitted('submit')[0][0]).toHaveLength(2)
  })

  it('loads one order by id without a dialog', async () => {
    listOrders.mockResolvedValue({ data: { data: [row('x'), row('y')], total: 2 } })
    wrapper = mount(QzOrdersSelecter, { global: { plugins: [ArcoVue, ArcoVueIcon] } })
    const success = vi.fn()
    await wrapper.vm.loadOrders('y', 'sales-refund', { success })
    expect(listOrders.mock.calls[0][0]).toMatchObject({ ordersIds: ['y'], viewMode: 'settle' })
    expect(success.mock.calls[0][0].map((item) => item._id)).toEqual(['y'])
    expect(wrapper.findComponent({ name: 'Modal' }).props('visible')).toBe(false)
  })
})
