import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { getBatchDetail, getSerialDetail, listBatch, listSerialNo } from '@/api/stockTrace'
import BatchDetail from './batch-detail.vue'
import BatchList from './batch-list.vue'
import SerialDetail from './serial-detail.vue'
import SerialList from './serial-list.vue'

const nav = vi.hoisted(() => ({ route: null, router: { push: vi.fn() }, closeCurrent: vi.fn() }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => nav }))
vi.mock('@/api/stockTrace', () => ({ getBatchDetail: vi.fn(), getSerialDetail: vi.fn(), listBatch: vi.fn(), listSerialNo: vi.fn() }))
vi.mock('@/api/goods', () => ({ getGoods: vi.fn(async () => ({ data: { name: '鲜奶' } })) }))
// The pickers have suites of their own.
vi.mock('@/components/QzGoodsSelectModal/index.vue', () => ({ default: { name: 'QzGoodsSelectModal', render: () => null } }))
vi.mock('@/components/QzWarehouseSelecter/index.vue', () => ({ default: { name: 'QzWarehouseSelecter', render: () => null } }))

const goods = { _id: 'g1', name: '鲜奶', unit: '盒', unit_list: [{ unit: '盒', scale: 1 }] }
const batch = (id, bn, extra = {}) => ({ _id: id, bn, goods_id: 'g1', goods, warehouse_name: 'A仓', state: 1, quantity: 5, ...extra })

let wrapper
const open = async (page, name, id, query = {}) => {
  nav.route = reactive({ name, params: { id }, query })
  wrapper = mount(page, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}
const rowsOf = (card) => card.findAll('.arco-table-tr').slice(1)
const cardTitled = (title) => wrapper.findAll('.arco-card').find((c) => c.find('.arco-card-header-title').text() === title)

beforeEach(() => {
  setActivePinia(createPinia())
  nav.router.push.mockClear()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('batch and serial-number detail pages', () => {
  it('shows a batch, its siblings and its movements, and follows the links', async () => {
    getBatchDetail.mockResolvedValue({
      data: {
        ...batch('b3', 'B3'),
        sibling_batches: [batch('b1', 'B1'), batch('b2', 'B2')],
        records: [
          { orders_id: 'o1', orders_no: 'KC001', stk_type: 2, type: 1, quantity: 10, create_time: 1 },
          { orders_id: '', orders_no: '', stk_type: -9, type: -1, quantity: 5, create_time: 2 },
        ],
      },
    })
    await open(BatchDetail, 'StockBatchDetail', 'b3')
    expect(getBatchDetail).toHaveBeenCalledWith('b3')
    expect(wrapper.find('.arco-page-header').text()).toContain('批次 #B3')
    expect(wrapper.find('.arco-page-header').text()).toContain('所属商品：鲜奶')
    expect(cardTitled('其他批次').text()).toContain('同商品同仓库，共 2 条')

    const records = cardTitled('出入库记录')
    expect(records.text()).toContain('共 2 条')
    const [inRow, outRow] = rowsOf(records)
    expect(inRow.find('.trace-records__in').text()).toBe('+10盒')
    expect(outRow.find('.trace-records__out').text()).toBe('-5盒')
    expect(outRow.find('.arco-link').exists()).toBe(false)
    await inRow.find('.arco-link').trigger('click')
    expect(nav.router.push.mock.calls.at(-1)[0].path).toMatch(/o1$/)

    // Another batch opened in the same tab is read again.
    await rowsOf(cardTitled('其他批次'))[0].find('.arco-link').trigger('click')
    expect(nav.router.push.mock.calls.at(-1)[0].path).toBe('/stock/goods/batch-detail/b1')
    nav.route.params.id = 'b1'
    await flushPromises()
    expect(getBatchDetail).toHaveBeenLastCalledWith('b1')
  })

  it('shows a serial number with the direction of each movement', async () => {
    getSerialDetail.mockResolvedValue({
      data: {
        _id: 's1',
        sn: 'SN-1',
        goods_id: 'g1',
        goods_name: '手机',
        state: 1,
        records: [
          { orders_id: 'o1', orders_no: 'KC001', stk_type: 2, type: 1, create_time: 1 },
          { orders_id: 'o2', orders_no: 'KC002', stk_type: -1, type: 1, create_time: 2 },
        ],
      },
    })
    await open(SerialDetail, 'StockSerialDetail', 's1')
    expect(wrapper.find('.arco-page-header').text()).toContain('商品：手机')
    const moves = rowsOf(cardTitled('出入库记录')).map((row) => row.find('.trace-records__in').text())
    expect(moves).toEqual(['入库', '入库(撤销)'])
    await wrapper.findAll('.arco-descriptions .arco-link')[1].trigger('click')
    expect(nav.router.push.mock.calls.at(-1)[0].path).toBe('/stock/goods/detail/g1')
  })
})

describe('batch and serial-number lists', () => {
  it('ask with the route goods and warehouse, the tab and the keyword, and open a row', async () => {
    listBatch.mockResolvedValue({ data: { data: [batch('b1', 'B1')], total: 1 } })
    await open(BatchList, 'StockBatchList', undefined, { goodsId: 'g1', warehouseId: 'w1' })
    expect(listBatch).toHaveBeenLastCalledWith(expect.objectContaining({ goodsId: 'g1', warehouseId: 'w1', pageNo: 1 }))
    expect(listBatch.mock.calls.at(-1)[0].type).toBeUndefined()
    await wrapper.findAll('.arco-tabs-tab')[2].trigger('click')
    await flushPromises()
    expect(listBatch).toHaveBeenLastCalledWith(expect.objectContaining({ type: 'expire', goodsId: 'g1' }))
    await wrapper.find('.stock-batch-list__keyword input').setValue(' B1 ')
    await wrapper.find('.stock-batch-list__keyword input').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(listBatch).toHaveBeenLastCalledWith(expect.objectContaining({ keyword: 'B1', type: 'expire' }))
    const links = wrapper.findAll('.arco-table-tr .arco-link')
    await links.at(-1).trigger('click')
    expect(nav.router.push.mock.calls.at(-1)[0].path).toBe('/stock/goods/batch-detail/b1')
  })

  it('a serial-number tab asks for its state, and 全部 for every state', async () => {
    listSerialNo.mockResolvedValue({ data: { data: [{ _id: 's1', sn: 'SN-1', state: 1 }], total: 1 } })
    await open(SerialList, 'StockSerialList')
    const tabs = wrapper.findAll('.arco-tabs-tab')
    await tabs[2].trigger('click')
    await flushPromises()
    expect(listSerialNo.mock.calls.at(-1)[0].state).toBe(2)
    await tabs[0].trigger('click')
    await flushPromises()
    expect(listSerialNo.mock.calls.at(-1)[0].state).toBeUndefined()
    await wrapper.find('.arco-table-tr .arco-link').trigger('click')
    expect(nav.router.push.mock.calls.at(-1)[0].path).toBe('/stock/goods/serial-detail/s1')
  })
})
