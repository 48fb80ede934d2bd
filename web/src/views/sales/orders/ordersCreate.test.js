import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Message, Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import salesOrders from '@/api/salesOrders'
import OrdersCreate from './ordersCreate.vue'

// The line table and the pickers have suites of their own; here they are stand-ins the test drives.
const { stub } = vi.hoisted(() => ({
  // A component that renders nothing, takes the props the form binds and raises the events it listens to.
  stub: (name, setup) => async () => {
    const vue = await import('vue')
    const { defineComponent, h } = vue
    return {
      default: defineComponent({
        name,
        inheritAttrs: false,
        props: { modelValue: null, type: null, onGetData: Function },
        emits: ['change', 'update:modelValue', 'save-success', 'reload', 'submit'],
        setup(_props, context) {
          setup?.(vue, context)
          return () => h('div', { class: `stub-${name}` })
        },
      }),
    }
  },
}))
const fake = vi.hoisted(() => ({
  lines: [],
  totals: {},
  table: null,
  bizInfo: null,
  nav: { route: null, router: { push: vi.fn() }, closeCurrent: vi.fn() },
}))

vi.mock(
  '@/components/QzOrdersGoodsTable/index.vue',
  stub('QzOrdersGoodsTable', ({ inject }, { expose }) => {
      fake.bizInfo = inject('bizInfo')
      fake.table = {
        clearData: vi.fn(),
        initData: vi.fn(),
        getListData: vi.fn(() => fake.lines),
        getResultData: vi.fn(() => fake.lines.map((line) => ({ ...line, goods_price: line.goods_price * 100 }))),
        getSummaryData: vi.fn(() => fake.totals),
      }
      expose(fake.table)
  }),
)
vi.mock('@/components/QzBizSelecter/index.vue', stub('QzBizSelecter'))
vi.mock('@/components/QzPeningOrdersButton/index.vue', stub('QzPeningOrdersButton'))
vi.mock('@/components/QzTableSetDrawer/index.vue', stub('QzTableSetDrawer'))
vi.mock('@/components/QzAddressParser/index.vue', stub('QzAddressParser'))
vi.mock('@/components/QzRegionSelecter/index.vue', stub('QzRegionSelecter'))
vi.mock('@/components/QzQrcodePopover/index.vue', stub('QzQrcodePopover'))
vi.mock('@/hooks/useOrdersTheme', () => ({ useOrdersTheme: () => ({ showTableSet: vi.fn() }) }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('@/api/salesOrders', () => ({ default: { getOrders: vi.fn(), saveOrders: vi.fn() } }))
const { getOrders, saveOrders } = salesOrders
vi.mock('@/api/store', () => ({ getStore: vi.fn() }))

const STORED = {
  _id: 'o1',
  orders_no: 'XS20261213001',
  orders_date: 1700000000000,
  store_id: 's1',
  store: { _id: 's1', name: '客户甲', sale_grade: 2 },
  create_remark: '内部备注',
  orders_extend_fees: [{ fee: 300 }],
  goods_total_money: 3000,
  orders_extend_fee: 500,
  orders_discount_money: 1000,
  orders_total_money: 2500,
  orders_goods: [
    { goods_id: 'g1', goods_name: '可乐', goods_cnt: 10, sales_goods_cnt: 7, goods_price: 1000, line_id: 'l1' },
    { goods_id: 'g2', goods_name: '雪碧', goods_cnt: 2, sales_goods_cnt: 2, goods_price: 500, line_id: 'l2' },
  ],
}

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'creator', member_name: '张店员' }
  fake.lines = []
  fake.totals = { goodsTotalCount: 0, goodsTotalMoney: 0, goodsOriginalMoney: 0, goodsDiscountMoney: 0 }
  fake.nav.route = reactive({ name: 'SalesOrdersOrdersCreate', fullPath: '/sales/orders/ordersCreate', query: {} })
  getOrders.mockResolvedValue({ data: STORED })
  saveOrders.mockResolvedValue({ data: 'new-id' })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function open(query = {}) {
  fake.nav.route.query = query
  fake.nav.route.fullPath = `/sales/orders/ordersCreate?${new URLSearchParams(query)}`
  wrapper = mount(OrdersCreate, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const customerPicker = () => wrapper.findAllComponents({ name: 'QzBizSelecter' }).find((c) => c.props('type') === 1)
const tableChanged = async (totals) => {
  fake.totals = totals
  wrapper.findComponent({ name: 'QzOrdersGoodsTable' }).vm.$emit('change')
  await flushPromises()
}
async function typeMoney(label, value) {
  const item = wrapper.findAll('.arco-form-item').find((node) => node.find('.arco-form-item-label').text().includes(label))
  const input = item.find('input')
  await input.trigger('focus')
  await input.setValue(String(value))
  await input.trigger('blur')
  await flushPromises()
}
const pressCtrlS = async () => {
  document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }))
  await flushPromises()
}
const pageText = () => wrapper.text()

describe('sales order form', { timeout: 30000 }, () => {
  it('keeps the customer snapshot and level, and asks before clearing the lines on a switch', async () => {
    await open()
    fake.table.clearData.mockClear()
    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation(() => {})
    customerPicker().vm.$emit('change', 's1', { name: '客户甲', sale_grade: 1, contact: '张三', telephone: '13800000000' })
    await flushPromises()
    expect(pageText()).toContain('该客户享受会员折扣：8.5折')
    expect(fake.bizInfo.value).toEqual({ _id: 's1', name: '客户甲', discount_rate: 85, type: 'store' })
    expect(confirm).not.toHaveBeenCalled()

    customerPicker().vm.$emit('change', 's2', { name: '客户乙', sale_grade: 9, sale_discount_rate: 8.8 })
    await flushPromises()
    expect(confirm).toHaveBeenCalledTimes(1)
    expect(confirm.mock.calls[0][0]).toMatchObject({ title: '客户变更', content: '切换客户是否清空商品清单，是否继续？' })
    // The customer changes whatever the answer; only OK empties the lines.
    expect(fake.bizInfo.value).toMatchObject({ _id: 's2', discount_rate: 88 })
    expect(fake.table.clearData).not.toHaveBeenCalled()
    confirm.mock.calls[0][0].onOk()
    expect(fake.table.clearData).toHaveBeenCalled()

    customerPicker().vm.$emit('change', '', {})
    await flushPromises()
    expect(fake.bizInfo.value).toMatchObject({ _id: '', discount_rate: 0 })
    expect(pageText()).not.toContain('该客户享受会员折扣')
  })

  it('refuses to save without a customer or lines; saves in fen on Ctrl+S and opens the order', async () => {
    await open()
    const error = vi.spyOn(Message, 'error')
    expect(wrapper.find('button.arco-btn-primary').text()).toBe('保存 (Ctrl+S)')
    await pressCtrlS()
    expect(pageText()).toContain('请选择客户')

    customerPicker().vm.$emit('change', 's1', { name: '客户甲', sale_grade: 0 })
    await flushPromises()
    await pressCtrlS()
    expect(error).toHaveBeenCalledWith('商品清单为空')
    expect(saveOrders).not.toHaveBeenCalled()

    fake.lines = [{ goods_id: 'g1', goods_name: '可乐', goods_cnt: 10, goods_price: 10, total_money: 100 }]
    await tableChanged({ goodsTotalCount: 10, goodsTotalMoney: 100, goodsOriginalMoney: 120, goodsDiscountMoney: 20 })
    await typeMoney('其他费用', 5)
    await typeMoney('整单优惠', 150)
    expect(pageText()).toContain('整单优惠：100.00')
    expect(pageText()).toContain('总计金额：5.00')
    await typeMoney('整单优惠', 10)
    expect(pageText()).toContain('总计金额：95.00')
    // Fewer goods: the discount follows the goods total down at once, never leaving a negative order.
    await tableChanged({ goodsTotalCount: 1, goodsTotalMoney: 6, goodsOriginalMoney: 6, goodsDiscountMoney: 0 })
    expect(pageText()).toContain('整单优惠：6.00')
    expect(pageText()).toContain('总计金额：5.00')
    await tableChanged({ goodsTotalCount: 10, goodsTotalMoney: 100, goodsOriginalMoney: 120, goodsDiscountMoney: 20 })
    await typeMoney('整单优惠', 10)

    await pressCtrlS()
    expect(saveOrders).toHaveBeenCalledTimes(1)
    const [ordersId, data] = saveOrders.mock.calls[0]
    expect(ordersId).toBe('')
    expect(data).toMatchObject({
      store_id: 's1',
      create_uname: '张店员',
      goods_total_count: 10,
      goods_total_money: 10000,
      goods_original_money: 12000,
      goods_discount_money: 2000,
      orders_extend_fee: 500,
      orders_discount_money: 1000,
      orders_total_money: 9500,
      orders_extend_fees: [],
      orders_goods: [{ goods_id: 'g1', goods_price: 1000 }],
    })
    expect(data).not.toHaveProperty('prepare_id')
    expect(fake.nav.closeCurrent).toHaveBeenCalled()
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path: '/sales/orders/ordersDetail/new-id', query: { t: expect.any(Number) } })
  })

  it('an edit keeps the stored date, number, internal remark and fee list', async () => {
    await open({ type: 'edit', id: 'o1' })
    expect(getOrders).toHaveBeenCalledWith('o1')
    expect(pageText()).toContain('编辑订单')
    expect(pageText()).toContain('该客户享受会员折扣：9折')
    expect(fake.table.initData).toHaveBeenCalledWith(STORED.orders_goods, true)
    fake.lines = [{ goods_id: 'g1', goods_name: '可乐', goods_cnt: 3, goods_price: 10, line_id: 'l1' }]
    await tableChanged({ goodsTotalCount: 3, goodsTotalMoney: 30, goodsOriginalMoney: 30, goodsDiscountMoney: 0 })
    await wrapper.find('button.arco-btn-primary').trigger('click')
    await flushPromises()
    const [ordersId, data] = saveOrders.mock.calls[0]
    expect(ordersId).toBe('o1')
    expect(data).toMatchObject({
      orders_date: 1700000000000,
      orders_no: 'XS20261213001',
      create_remark: '内部备注',
      orders_extend_fees: [{ fee: 300 }],
      orders_total_money: 2500,
    })
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path: '/sales/orders/ordersDetail/new-id', query: { t: expect.any(Number) } })
  })

  it('an advance order becomes a new sale of what is left to sell', async () => {
    await open({ type: 'fromPrepare', id: 'p9' })
    expect(pageText()).toContain('预订转销售')
    const [lines, fromFen] = fake.table.initData.mock.calls.at(-1)
    expect(fromFen).toBe(true)
    expect(lines).toEqual([{ goods_id: 'g1', goods_name: '可乐', goods_cnt: 3, goods_price: 1000 }])
    fake.lines = [{ goods_id: 'g1', goods_name: '可乐', goods_cnt: 3, goods_price: 10 }]
    await tableChanged({ goodsTotalCount: 3, goodsTotalMoney: 30, goodsOriginalMoney: 30, goodsDiscountMoney: 0 })
    await pressCtrlS()
    const [ordersId, data] = saveOrders.mock.calls[0]
    expect(ordersId).toBe('')
    expect(data).toMatchObject({ prepare_id: 'p9', orders_no: '', create_remark: '', orders_extend_fees: [] })
    expect(data.orders_date).not.toBe(STORED.orders_date)
  })

  it('asks before 取消 or a new order drops what was typed, and keeps it when told to', async () => {
    await open()
    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation(({ onCancel }) => onCancel())
    await wrapper.findAll('button').find((b) => b.text() === '取消').trigger('click')
    await flushPromises()
    expect(confirm).not.toHaveBeenCalled()
    expect(fake.nav.closeCurrent).toHaveBeenCalledTimes(1)

    await wrapper.findAll('textarea')[0].setValue('周五前送到')
    await wrapper.findAll('button').find((b) => b.text() === '取消').trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledTimes(1)
    expect(fake.nav.closeCurrent).toHaveBeenCalledTimes(1)

    // 新增 from a list: the same page at a new address
    fake.nav.route.fullPath = '/sales/orders/ordersCreate?t=2'
    await flushPromises()
    expect(confirm).toHaveBeenCalledTimes(2)
    expect(wrapper.findAll('textarea')[0].element.value).toBe('周五前送到')
    confirm.mockImplementation(({ onOk }) => onOk())
    fake.nav.route.fullPath = '/sales/orders/ordersCreate?t=3'
    await flushPromises()
    expect(wrapper.findAll('textarea')[0].element.value).toBe('')
  })

  it('holds the form, offers a new order, and takes a held order up again', async () => {
    await open()
    const button = wrapper.findComponent({ name: 'QzPeningOrdersButton' })
    const getData = button.props('onGetData')
    expect(() => getData()).toThrow('商品清单为空, 挂单失败')

    customerPicker().vm.$emit('change', 's1', { name: '客户甲' })
    fake.lines = [{ goods_id: 'g1', goods_name: '可乐', goods_cnt: 2, goods_price: 10 }]
    await tableChanged({ goodsTotalCount: 2, goodsTotalMoney: 20, goodsOriginalMoney: 20, goodsDiscountMoney: 0 })
    await wrapper.findAll('textarea')[1].setValue('留意包装')
    const held = getData()
    expect(held.remark).toBe('客户甲')
    expect(held.data).toMatchObject({ store_id: 's1', goods_total_money: 2000, create_remark: '留意包装', orders_goods: [{ goods_price: 1000 }] })

    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation(() => {})
    button.vm.$emit('save-success', 'h1')
    expect(confirm.mock.calls[0][0]).toMatchObject({ title: '挂单提示', content: '挂单成功，是否要创建新订单', okText: '立即创建' })
    fake.table.clearData.mockClear()
    await confirm.mock.calls[0][0].onOk()
    await flushPromises()
    expect(fake.bizInfo.value._id).toBe('')
    expect(fake.table.clearData).toHaveBeenCalled()

    button.vm.$emit('reload', { data: held.data, pendingId: 'h1' })
    await flushPromises()
    expect(fake.bizInfo.value).toMatchObject({ _id: 's1', name: '客户甲' })
    expect(fake.table.initData).toHaveBeenLastCalledWith(held.data.orders_goods, true)
    expect(wrapper.findAll('textarea')[1].element.value).toBe('留意包装')
  })
})
