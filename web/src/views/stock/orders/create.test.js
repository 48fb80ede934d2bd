import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { intoOrders, outOrders } from '@/api/stockOrders'
import { getTradeOrders } from '@/api/tradeOrders'
import StockOrdersCreate from './create.vue'

// The line table, the pickers and the dialogs have suites of their own; here they are stand-ins.
const { stub } = vi.hoisted(() => ({
  stub: (name, setup) => async () => {
    const vue = await import('vue')
    const { defineComponent, h } = vue
    return {
      default: defineComponent({
        name,
        inheritAttrs: false,
        props: { modelValue: null, name: null, slotColumns: null },
        emits: ['update:modelValue', 'update:name', 'change', 'on-trace-set'],
        setup(props, context) {
          setup?.(vue, context, props)
          return () => h('div', { class: `stub-${name}` }, context.slots.trace?.({ record: fake.lines[0] ?? {}, rowIndex: 0 }))
        },
      }),
    }
  },
}))
const fake = vi.hoisted(() => ({
  lines: [],
  table: null,
  batch: null,
  serial: null,
  goods: {},
  nav: { route: null, router: { push: vi.fn() }, closeCurrent: vi.fn() },
}))

vi.mock(
  '@/components/QzOrdersGoodsTable/index.vue',
  stub('QzOrdersGoodsTable', (_vue, { expose }) => {
    fake.table = {
      clearData: vi.fn(),
      initData: vi.fn(),
      getResultData: vi.fn(() => fake.lines.map((line) => ({ ...line }))),
      getListData: vi.fn(() => fake.lines),
    }
    expose(fake.table)
  }),
)
vi.mock('@/components/QzWarehouseSelecter/index.vue', stub('QzWarehouseSelecter'))
vi.mock('@/components/QzTableSetDrawer/index.vue', stub('QzTableSetDrawer'))
vi.mock(
  './components/BatchNoModal.vue',
  stub('BatchNoModal', (_vue, { expose }) => {
    fake.batch = { open: vi.fn() }
    expose(fake.batch)
  }),
)
vi.mock(
  './components/SerialNoModal.vue',
  stub('SerialNoModal', (_vue, { expose }) => {
    fake.serial = { open: vi.fn() }
    expose(fake.serial)
  }),
)
vi.mock('@/hooks/useOrdersTheme', () => ({ useOrdersTheme: () => ({ showTableSet: vi.fn() }) }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('@/hooks/useGoods', () => ({ useGoods: () => ({ getCacheGoods: vi.fn(async (id) => fake.goods[id]) }) }))
vi.mock('@/api/stockOrders', () => ({ intoOrders: vi.fn(), outOrders: vi.fn() }))
vi.mock('@/api/tradeOrders', async (original) => ({ ...(await original()), getTradeOrders: vi.fn() }))

const CASES = { unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12 }] }
const SALES_ORDER = {
  _id: 'o1',
  orders_no: 'XS001',
  store_id: 's1',
  store: { name: '客户甲' },
  orders_goods: [
    { goods_id: 'g1', goods_name: '可乐', goods_unit: '瓶', goods_cnt: 10, stock_cnt: 4, goods_price: 1000, line_id: 'l1' },
    { goods_id: 'g2', goods_name: '雪碧', goods_unit: '瓶', goods_cnt: 2, stock_cnt: 2, goods_price: 500, line_id: 'l2' },
  ],
}

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'creator', member_name: '张库管' }
  fake.lines = []
  fake.goods = { g1: CASES, g9: CASES }
  fake.nav.route = reactive({ name: 'StockOrdersCreate', fullPath: '/stock/orders/create', query: {} })
  getTradeOrders.mockResolvedValue({ data: SALES_ORDER })
  intoOrders.mockResolvedValue({ data: 'in-1' })
  outOrders.mockResolvedValue({ data: 'out-1' })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function open(query = {}) {
  fake.nav.route.query = query
  fake.nav.route.fullPath = `/stock/orders/create?${new URLSearchParams(query)}`
  wrapper = mount(StockOrdersCreate, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const typeSelect = () => wrapper.findAllComponents({ name: 'Select' })[0]
const pickWarehouse = async () => {
  const picker = wrapper.findComponent({ name: 'QzWarehouseSelecter' })
  picker.vm.$emit('update:modelValue', 'w1')
  picker.vm.$emit('update:name', '主仓库')
  await flushPromises()
}
const clickSave = async () => {
  await wrapper.findAll('button').find((b) => b.text() === '保存(Ctrl+S)').trigger('click')
  await flushPromises()
}

describe('stock document form', () => {
  it('opens as a stock-out of 其他出库, or a stock-in of 其他入库', async () => {
    await open()
    expect(wrapper.find('.arco-card-header').text()).toContain('出库单')
    expect(typeSelect().props('modelValue')).toBe(-9)
    wrapper.unmount()
    await open({ type: 'instock' })
    expect(wrapper.find('.arco-card-header').text()).toContain('入库单')
    expect(typeSelect().props('modelValue')).toBe(9)
  })

  it('takes the remainder of a sales order as a fixed 销售出库 with the order as source', async () => {
    await open({ ordersId: 'o1', ordersType: 'sales', type: 'instock' })
    expect(getTradeOrders).toHaveBeenCalledWith('sales', 'o1')
    expect(typeSelect().props('modelValue')).toBe(-1)
    expect(typeSelect().props('disabled')).toBe(true)
    expect(wrapper.text()).toContain('XS001')
    const [lines, fromFen] = fake.table.initData.mock.calls.at(-1)
    expect(fromFen).toBe(true)
    expect(lines.map((line) => [line.goods_name, line.goods_cnt, line.src_line_id, line.__max_goods_cnt])).toEqual([['可乐', 6, 'l1', 6]])

    fake.lines = [{ goods_id: 'g1', goods_name: '可乐', goods_unit: '瓶', goods_cnt: 6, goods_price: 1000, src_line_id: 'l1' }]
    await pickWarehouse()
    await clickSave()
    expect(intoOrders).not.toHaveBeenCalled()
    expect(outOrders.mock.calls[0][0]).toMatchObject({
      stk_type: -1,
      warehouse_id: 'w1',
      warehouse_name: '主仓库',
      biz_id: 's1',
      biz_name: '客户甲',
      biz_type: 1,
      rel_orders_id: 'o1',
      rel_orders_no: 'XS001',
      rel_orders_type: 'sales',
      orders_goods: fake.lines,
    })
    expect(fake.nav.closeCurrent).toHaveBeenCalled()
    expect(fake.nav.router.push).toHaveBeenCalledWith(expect.objectContaining({ path: '/stock/orders/detail/out-1' }))
  })

  it.each([
    ['no lines', [], '请添加商品'],
    ['a batch line without batches', [{ goods_id: 'g9', goods_name: '酸奶', goods_unit: '瓶', goods_cnt: 2, trace_type: 2 }], '#1:「酸奶」请录入批次明细'],
    [
      'a case whose batches count bottles as cases',
      [{ goods_id: 'g9', goods_name: '酸奶', goods_unit: '箱', goods_cnt: 1, trace_type: 2, bnlist: [{ bn: 'B', quantity: 1 }] }],
      '#1:「酸奶」批次数量合计与商品数量不一致',
    ],
  ])('refuses to save %s without calling the back end', async (_, lines, text) => {
    const error = vi.spyOn(Message, 'error')
    await open({ type: 'instock' })
    await pickWarehouse()
    fake.lines = lines
    await clickSave()
    expect(error).toHaveBeenCalledWith(text)
    expect(intoOrders).not.toHaveBeenCalled()
  })

  it('asks for the warehouse before tracing, then enters batches in bottles and moves a case line to bottles', async () => {
    const error = vi.spyOn(Message, 'error')
    await open({ type: 'instock' })
    const line = { goods_id: 'g9', goods_name: '酸奶', goods_unit: '箱', goods_cnt: 2, goods_price: 24, trace_type: 3, snlist: [], bnlist: [] }
    const table = wrapper.findComponent({ name: 'QzOrdersGoodsTable' })
    table.vm.$emit('on-trace-set', { record: line })
    await flushPromises()
    expect(error).toHaveBeenCalledWith('请先选择仓库')
    expect(fake.batch.open).not.toHaveBeenCalled()

    await pickWarehouse()
    table.vm.$emit('on-trace-set', { record: line })
    await flushPromises()
    const options = fake.batch.open.mock.calls[0][0]
    expect(options).toMatchObject({ type: 'instock', quantity: 24, unit: '瓶', warehouseId: 'w1', warehouseName: '主仓库' })

    const entries = [{ bn: 'B1', quantity: 20 }, { bn: 'B2', quantity: 10 }]
    options.success({ quantity: 30, list: entries })
    await flushPromises()
    expect(line).toMatchObject({ goods_unit: '瓶', goods_cnt: 30, goods_price: 2, total_money: 60, bnlist: entries })
    // Both kinds: the serial numbers follow for the new size.
    const serialOptions = fake.serial.open.mock.calls[0][0]
    expect(serialOptions.quantity).toBe(30)
    serialOptions.success(Array.from({ length: 30 }, (_, i) => ({ sn: `S${i}`, remark: '' })))
    expect(line.snlist).toHaveLength(30)
    expect(line.goods_cnt).toBe(30)
  })
})
