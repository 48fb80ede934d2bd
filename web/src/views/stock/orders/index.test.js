import '../../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue, { Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { deleteOrders, listOrders } from '@/api/stockOrders'
import StockOrdersIndex from './index.vue'

vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))
vi.mock('@/api/stockOrders', () => ({ listOrders: vi.fn(), deleteOrders: vi.fn(), approvedOrders: vi.fn() }))

const ROWS = [
  { _id: 'a', orders_no: 'CK001', opt_type: -9, state: 0, create_uid: 'u1', rel_extend: { type: 'supplier', name: '供应商乙' } },
  { _id: 'b', orders_no: 'CK002', opt_type: -1, state: 1, create_uid: 'u2', biz_name: '客户甲' },
]
let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function mountList(company) {
  setActivePinia(createPinia())
  const user = useUserStore()
  user.userInfo = { ...user.userInfo, _id: 'u1' }
  user.companyInfo = { _id: 'c1', ...company }
  listOrders.mockResolvedValue({ data: { data: ROWS, total: 2 } })
  wrapper = mount(StockOrdersIndex, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}

describe('stock document list', () => {
  it('lists the tab\'s direction over the last 90 days and names the source', async () => {
    await mountList({ role: 'creator' })
    const first = listOrders.mock.calls[0][0]
    expect(first).toMatchObject({ pageNo: 1, pageSize: 10, direction: 'outstock', origin: 'pc', keyword: '' })
    expect(first.endDay - first.startDay).toBeGreaterThan(90 * 86400000)
    expect(wrapper.text()).toContain('[供应商]-供应商乙')
    expect(wrapper.text()).toContain('其他出库')

    await wrapper.findAll('.arco-tabs-tab').find((tab) => tab.text() === '入库单').trigger('click')
    await flushPromises()
    expect(listOrders.mock.calls.at(-1)[0]).toMatchObject({ direction: 'instock', pageNo: 1 })
  })

  it('offers creating and voiding only to those who may', async () => {
    await mountList({ role: 'user', permissions: ['stock-out'] })
    await wrapper.findAll('.filter-orders-view button').find((button) => button.text().includes('创建单据')).trigger('click')
    await flushPromises()
    const offered = [...document.querySelectorAll('.arco-dropdown-option')].map((node) => node.textContent.trim())
    expect(offered).toEqual(['创建出库单'])
    // The maker may void their own document while it waits; nobody else's without a right.
    expect(wrapper.findAll('.arco-link').filter((link) => link.text().startsWith('更多'))).toHaveLength(1)
  })

  it('voids after asking and says so', async () => {
    deleteOrders.mockResolvedValue({})
    const warning = vi.spyOn(Modal, 'warning').mockImplementation(() => {})
    await mountList({ role: 'admin' })
    // The row menu opens on hover.
    await wrapper.findAll('.arco-link').filter((link) => link.text().startsWith('更多'))[1].trigger('mouseenter')
    await new Promise((resolve) => setTimeout(resolve, 200))
    await flushPromises()
    const options = [...document.querySelectorAll('.arco-dropdown-option')].filter((node) => node.textContent.trim() === '作废')
    options.at(-1).click()
    await flushPromises()
    expect(warning.mock.calls[0][0]).toMatchObject({ title: '操作提示', content: '是否确认删除订单【CK002】?' })
    await warning.mock.calls[0][0].onBeforeOk()
    expect(deleteOrders).toHaveBeenCalledWith('b')
  })
})
