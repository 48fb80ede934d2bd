import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import QzPeningOrdersButton from './index.vue'

vi.mock('@/api/pending', () => ({
  savePendingOrders: vi.fn(async ({ ordersId }) => ({ data: ordersId || 'p1' })),
  listPendingOrders: vi.fn(async () => ({ data: [{ _id: 'p7', data: { store_id: 's1' }, remark: '客户乙', create_date: 1765600000000 }] })),
  clearPendingOrders: vi.fn(async () => ({ data: null })),
}))
import * as pendingApi from '@/api/pending'

// Notices are checked by their calls; a real one would outlive the test's DOM.
const errorNotice = vi.spyOn(Message, 'error').mockImplementation(() => {})
let wrapper
beforeEach(() => vi.clearAllMocks())
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

function mountButton(onGetData, modelValue = '') {
  wrapper = mount(QzPeningOrdersButton, {
    props: { ordersType: 'sales', onGetData, modelValue, 'onUpdate:modelValue': (id) => wrapper.setProps({ modelValue: id }) },
    global: { plugins: [ArcoVue, ArcoVueIcon] },
    attachTo: document.body,
  })
  return wrapper
}

describe('held orders button', { timeout: 30000 }, () => {
  it('a failing onGetData shows its message and sends nothing', async () => {
    mountButton(() => {
      throw new Error('商品清单为空, 挂单失败')
    })
    await wrapper.vm.hold()
    await flushPromises()
    expect(errorNotice).toHaveBeenCalledWith('商品清单为空, 挂单失败')
    expect(pendingApi.savePendingOrders).not.toHaveBeenCalled()
  })

  it('holds, binds the id, and a second hold overwrites the same record', async () => {
    mountButton(() => ({ data: { orders_goods: [] }, remark: '客户甲' }))
    await wrapper.vm.hold()
    await flushPromises()
    expect(wrapper.emitted('save-success')[0]).toEqual(['p1'])
    await wrapper.vm.hold()
    expect(pendingApi.savePendingOrders.mock.calls.map(([call]) => call.ordersId)).toEqual(['', 'p1'])
    expect(pendingApi.savePendingOrders.mock.calls[0][0]).toMatchObject({ ordersType: 'sales', remark: '客户甲' })
  })

  it('the drop-down lists held forms; choosing one binds it and reloads; 清除全部 clears the type', async () => {
    mountButton(() => ({}))
    wrapper.findAll('button')[1].trigger('click')
    await flushPromises()
    const item = [...document.querySelectorAll('.arco-dropdown-option')].find((el) => el.textContent.includes('客户乙'))
    expect(item.textContent).toMatch(/^\s*#\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - 客户乙\s*$/)
    item.click()
    await flushPromises()
    expect(wrapper.emitted('reload')[0]).toEqual([{ data: { store_id: 's1' }, pendingId: 'p7' }])
    expect(wrapper.props('modelValue')).toBe('p7')
    ;[...document.querySelectorAll('.arco-link')].find((el) => el.textContent === '清除全部').click()
    await flushPromises()
    expect(document.body.textContent).toContain('确认清除全部挂单记录吗？')
    ;[...document.querySelectorAll('.arco-modal-footer .arco-btn-primary')].pop().click()
    await flushPromises()
    expect(pendingApi.clearPendingOrders).toHaveBeenCalledWith('sales')
    expect(wrapper.props('modelValue')).toBe('')
  })
})
