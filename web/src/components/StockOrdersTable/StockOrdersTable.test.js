import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue, { Message, Modal } from '@arco-design/web-vue'
import { useUserStore } from '@/stores/user'
import { deleteOrders, listOrders } from '@/api/stockOrders'
import StockOrdersTable from './index.vue'

vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))
vi.mock('@/api/stockOrders', () => ({ listOrders: vi.fn(), deleteOrders: vi.fn() }))

const ROW = { _id: 's1', orders_no: 'CK001', orders_date: 0, opt_type: -1, warehouse_name: '主仓库', rel_extend: { type: 'store', name: '客户甲' } }
let wrapper
afterEach(() => {
  wrapper?.unmount()
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function mountTable(props, role = 'creator') {
  setActivePinia(createPinia())
  useUserStore().companyInfo = { _id: 'c1', role, permissions: [] }
  wrapper = mount(StockOrdersTable, { props, global: { plugins: [ArcoVue] } })
  await flushPromises()
}

describe('stock documents of a business document', () => {
  it('asks for nothing without ids, and for the ids with the caller\'s parameters', async () => {
    listOrders.mockResolvedValue({ data: { data: [ROW], total: 1 } })
    await mountTable({ ordersIds: [] })
    expect(listOrders).not.toHaveBeenCalled()
    await wrapper.setProps({ ordersIds: ['s1'], reqParams: { relType: 'sales' } })
    await flushPromises()
    expect(listOrders).toHaveBeenCalledWith({ pageNo: 1, pageSize: 10, ordersIds: ['s1'], relType: 'sales', origin: 'pc' })
    expect(wrapper.text()).toContain('CK001')
    expect(wrapper.text()).toContain('销售出库')
    expect(wrapper.text()).toContain('客户甲')
  })

  it.each([
    ['an administrator voids after asking', 'admin', true],
    ['a clerk sees no 作废', 'user', false],
  ])('%s', async (_, role, offered) => {
    listOrders.mockResolvedValue({ data: { data: [ROW], total: 1 } })
    deleteOrders.mockResolvedValue({})
    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation(() => {})
    const success = vi.spyOn(Message, 'success')
    await mountTable({ ordersIds: ['s1'] }, role)
    const link = wrapper.findAll('.arco-link').find((node) => node.text() === '作废')
    expect(!!link).toBe(offered)
    if (!offered) return
    await link.trigger('click')
    expect(confirm.mock.calls[0][0]).toMatchObject({ title: '操作提示', content: '确认作废该单据【CK001】?' })
    expect(await confirm.mock.calls[0][0].onBeforeOk()).toBe(true)
    expect(deleteOrders).toHaveBeenCalledWith('s1')
    // A void, worded as one, that the document's page hears of so it reads the document again.
    expect(success).toHaveBeenCalledWith('单据已作废')
    expect(listOrders).toHaveBeenCalledTimes(2)
    expect(wrapper.emitted('voided')).toEqual([[ROW]])
  })

  it('a refused void keeps the dialog and tells nobody', async () => {
    listOrders.mockResolvedValue({ data: { data: [ROW], total: 1 } })
    deleteOrders.mockRejectedValue(new Error('仓库【主仓库】盘点锁定中，暂停出入库'))
    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation(() => {})
    await mountTable({ ordersIds: ['s1'] }, 'admin')
    await wrapper.findAll('.arco-link').find((node) => node.text() === '作废').trigger('click')
    expect(await confirm.mock.calls[0][0].onBeforeOk()).toBe(false)
    expect(wrapper.emitted('voided')).toBeUndefined()
  })
})
