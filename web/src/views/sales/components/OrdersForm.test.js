import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Message, Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import OrdersForm from './OrdersForm.vue'
import { saleDiscountShare } from './ordersForm'

// The line table and the pickers have suites of their own; here they are stand-ins the test drives.
const { stub } = vi.hoisted(() => ({
  stub: (name, setup) => async () => {
    const vue = await import('vue')
    return {
      default: vue.defineComponent({
        name,
        inheritAttrs: false,
        props: { modelValue: null, type: null },
        emits: ['change', 'update:modelValue'],
        setup(_props, context) {
          setup?.(context)
          return () => vue.h('div')
        },
      }),
    }
  },
}))
const fake = vi.hoisted(() => ({ lines: [], table: null, api: null, nav: { route: null, router: { push: null }, closeCurrent: null } }))

vi.mock(
  '@/components/QzOrdersGoodsTable/index.vue',
  stub('QzOrdersGoodsTable', ({ expose }) => {
    fake.table = {
      clearData: vi.fn(),
      initData: vi.fn(),
      getListData: vi.fn(() => fake.lines),
      getResultData: vi.fn(() => fake.lines.map((line) => ({ ...line, goods_price: line.goods_price * 100, total_money: line.total_money * 100 }))),
      getSummaryData: vi.fn(() => ({ goodsTotalCount: 2, goodsTotalMoney: 16, goodsOriginalMoney: 16 })),
    }
    expose(fake.table)
  }),
)
vi.mock('@/components/QzBizSelecter/index.vue', stub('QzBizSelecter'))
vi.mock('@/components/QzPeningOrdersButton/index.vue', stub('QzPeningOrdersButton'))
vi.mock('@/components/QzTableSetDrawer/index.vue', stub('QzTableSetDrawer'))
vi.mock('@/hooks/useOrdersTheme', () => ({ useOrdersTheme: () => ({ showTableSet: vi.fn() }) }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('@/api/tradeOrders', () => ({ tradeApi: () => fake.api }))
vi.mock('@/api/supplier', () => ({ getSupplier: vi.fn(async (id) => ({ data: { _id: id, name: '饮料厂', contact: '赵', state: 1 } })) }))
vi.mock('@/api/store', () => ({ getStore: vi.fn() }))

const REFUND = {
  _id: 'r1',
  orders_no: 'XT001',
  orders_date: 1767225600000,
  store_id: 's1',
  store: { _id: 's1', name: '好客超市', contact: '王', telephone: '1', address: '路', sale_grade: 2 },
  reason_type: 99,
  reason_content: '包装破损',
  remark: '',
  orders_remark: '尽快退',
  goods_total_money: 1600,
  orders_total_money: 1600,
  orders_goods: [{ _id: 'x', line_id: 'l1', stock_cnt: 2, goods_id: 'g1', goods_cnt: 2, goods_price: 800, total_money: 1600 }],
}

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'creator', member_name: '张三' }
  fake.lines = [{ goods_id: 'g1', goods_name: '可乐', goods_cnt: 2, goods_price: 8, total_money: 16 }]
  fake.api = { getOrders: vi.fn(async () => ({ data: REFUND })), saveOrders: vi.fn(async () => ({ data: 'n1' })) }
  fake.nav.router.push = vi.fn()
  fake.nav.closeCurrent = vi.fn()
  fake.nav.route = reactive({ name: 'Form', fullPath: '', path: '/form', query: {}, params: {} })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

async function open(type, query = {}) {
  Object.assign(fake.nav.route, { query, fullPath: `/form?${new URLSearchParams(query)}` })
  wrapper = mount(OrdersForm, { props: { type }, global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}

const save = async () => {
  await wrapper.findAll('button').find((node) => node.text() === '保存 (Ctrl+S)').trigger('click')
  await flushPromises()
}
const sent = () => fake.api.saveOrders.mock.calls.at(-1)

describe('refund and purchase forms', () => {
  it('an edit of a refund keeps its reason, date and number; a copy starts a new document', async () => {
    await open('sales-refund', { type: 'edit', id: 'r1' })
    expect(wrapper.text()).toContain('编辑订单')
    fake.api.saveOrders.mockResolvedValueOnce({ data: 'r1' })
    await save()
    const [id, data] = sent()
    expect(id).toBe('r1')
    expect(data).toMatchObject({ reason_type: 99, reason_content: '包装破损', orders_date: REFUND.orders_date, orders_no: 'XT001', remark: '尽快退', orders_remark: '尽快退' })
    expect(data.store).toEqual({ _id: 's1', name: '好客超市', contact: '王', telephone: '1', address: '路', sale_grade: 0 })
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path: '/sales/orders/refundDetail/r1', query: { t: expect.any(Number) } })

    wrapper.unmount()
    await open('sales-refund', { type: 'copyAdd', id: 'r1' })
    const [lines] = fake.table.initData.mock.calls.at(-1)
    expect(lines[0]).not.toHaveProperty('line_id')
    expect(lines[0]).not.toHaveProperty('stock_cnt')
    await save()
    expect(sent()[0]).toBe('')
    expect(sent()[1]).toMatchObject({ reason_type: 10, reason_content: '' })
  })

  // The back end refuses the save of a document changed since (approved by a colleague, say).
  it('an edit names the revision of the document it read; a copy names none', async () => {
    fake.api.getOrders.mockResolvedValue({ data: { ...REFUND, revision: 7 } })
    await open('sales-refund', { type: 'edit', id: 'r1' })
    await save()
    expect(sent()[2]).toEqual({ revision: 7 })

    wrapper.unmount()
    await open('sales-refund', { type: 'copyAdd', id: 'r1' })
    await save()
    expect(sent()[0]).toBe('')
    expect(sent()[2]).toEqual({})
  })

  it('a refund of a sale takes what is left of each line, at most that, and names the sale', async () => {
    const sale = {
      _id: 's9',
      store_id: 's1',
      store: REFUND.store,
      create_mid: 'm1',
      create_mname: '李',
      orders_goods: [
        { line_id: 'a', goods_id: 'g1', goods_cnt: 3, refund_goods_cnt: 1, goods_price: 333.3, total_money: 999.9, total_ori_money: 999.9 },
        { line_id: 'b', goods_id: 'g2', goods_cnt: 2, refund_goods_cnt: 2, goods_price: 100, total_money: 200 },
        { line_id: 'c', goods_id: 'g3', goods_cnt: -1, biz_type: 'return', goods_price: 100, total_money: -100 },
      ],
    }
    const getSale = vi.fn(async () => ({ data: sale }))
    fake.api.getOrders = getSale
    await open('sales-refund', { type: 'fromSales', id: 's9' })
    expect(getSale).toHaveBeenCalledWith('s9')
    const [lines, fromFen] = fake.table.initData.mock.calls.at(-1)
    expect(fromFen).toBe(true)
    expect(lines).toEqual([
      // the table makes the amounts of the quantities taken (its own suite shows it)
      expect.objectContaining({ goods_id: 'g1', goods_cnt: 2, src_line_id: 'a', __max_goods_cnt: 2, goods_price: 333.3 }),
    ])
    expect(lines[0]).not.toHaveProperty('line_id')
    await save()
    expect(sent()[1]).toMatchObject({ src_orders_id: 's9', store_id: 's1', create_mid: 'm1', reason_type: 10 })
  })

  it('a refund of a discounted sale carries its share of the discount until the clerk enters another', async () => {
    // 32.00 of goods with 2.40 off; the refund takes back 16.00 of it.
    fake.api.getOrders = vi.fn(async () => ({
      data: { _id: 's9', store_id: 's1', store: REFUND.store, goods_total_money: 3200, orders_discount_money: 240, orders_goods: [{ line_id: 'a', goods_id: 'g1', goods_cnt: 4, goods_price: 800, total_money: 3200 }] },
    }))
    await open('sales-refund', { type: 'fromSales', id: 's9' })
    // the table raises change once its lines are in, and on every change of them
    const linesChanged = async () => {
      wrapper.findComponent({ name: 'QzOrdersGoodsTable' }).vm.$emit('change')
      await flushPromises()
    }
    await linesChanged()
    await save()
    expect(sent()[1]).toMatchObject({ goods_total_money: 1600, orders_discount_money: 120, orders_total_money: 1480 })

    const discount = wrapper.find('.orders-fees .arco-form-item:nth-child(2) input')
    await discount.trigger('focus')
    await discount.setValue('0.5')
    await discount.trigger('blur')
    await linesChanged()
    await save()
    expect(sent()[1]).toMatchObject({ orders_discount_money: 50, orders_total_money: 1550 })
  })

  it('a purchase preselected by the route saves in fen and opens its detail; without a supplier it is refused', async () => {
    await open('purchase', { supplierId: 'p1' })
    await save()
    const [, data] = sent()
    expect(data).toMatchObject({ supplier_id: 'p1', supplier: { name: '饮料厂', contact: '赵' }, goods_total_money: 1600, orders_total_money: 1600 })
    expect(data.orders_goods).toEqual([expect.objectContaining({ goods_price: 800, total_money: 1600 })])
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path: '/purchase/orders/ordersDetail/n1', query: { t: expect.any(Number) } })

    wrapper.unmount()
    const error = vi.spyOn(Message, 'error')
    fake.api.saveOrders.mockClear()
    await open('purchase-refund')
    expect(wrapper.text()).toContain('进货退单')
    await save()
    expect(fake.api.saveOrders).not.toHaveBeenCalled()
    expect(wrapper.text() + error.mock.calls.flat().join()).toContain('请选择供应商')
  })

  it('a loaded document closes without a word; once changed, 取消 and a new address ask first', async () => {
    const answers = []
    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation((options) => (answers.shift() ? options.onOk() : options.onCancel()))
    const cancel = async () => {
      await wrapper.findAll('button').find((node) => node.text() === '取消').trigger('click')
      await flushPromises()
    }
    await open('sales-refund', { type: 'edit', id: 'r1' })
    await cancel()
    expect(confirm).not.toHaveBeenCalled()
    expect(fake.nav.closeCurrent).toHaveBeenCalledTimes(1)

    fake.lines.push({ goods_id: 'g2', goods_name: '雪碧', goods_cnt: 1, goods_price: 3, total_money: 3 })
    answers.push(false)
    await cancel()
    expect(confirm).toHaveBeenCalledTimes(1)
    expect(fake.nav.closeCurrent).toHaveBeenCalledTimes(1)

    // Declining a new address keeps what was typed; agreeing loads the new document.
    answers.push(false, true)
    Object.assign(fake.nav.route, { query: { type: 'copyAdd', id: 'r1' }, fullPath: '/form?type=copyAdd&id=r1' })
    await flushPromises()
    expect(fake.api.getOrders).toHaveBeenCalledTimes(1)
    Object.assign(fake.nav.route, { query: { type: 'edit', id: 'r2' }, fullPath: '/form?type=edit&id=r2' })
    await flushPromises()
    expect(confirm).toHaveBeenCalledTimes(3)
    expect(fake.api.getOrders).toHaveBeenLastCalledWith('r2')

    // Saved work is clean again.
    fake.lines.push({ goods_id: 'g3', goods_name: '芬达', goods_cnt: 1, goods_price: 3, total_money: 3 })
    await save()
    await cancel()
    expect(confirm).toHaveBeenCalledTimes(3)
  })

  it('another supplier replaces the snapshot without a question and keeps the lines', async () => {
    const confirm = vi.spyOn(Modal, 'confirm')
    await open('purchase', { supplierId: 'p1' })
    const picker = wrapper.findAllComponents({ name: 'QzBizSelecter' })[0]
    picker.vm.$emit('change', 'p2', { _id: 'p2', name: '糖厂', telephone: '9' })
    await flushPromises()
    await save()
    expect(confirm).not.toHaveBeenCalled()
    expect(fake.table.clearData).toHaveBeenCalledTimes(1)
    expect(sent()[1]).toMatchObject({ supplier_id: 'p2', supplier: { _id: 'p2', name: '糖厂', telephone: '9', contact: '' } })
  })
})

// Sales in fen; a refund's goods total and the discount it carries in yuan.
describe("a sale's order discount on its refunds", () => {
  const sale = (goods, discount, lines = []) => ({ goods_total_money: goods, orders_discount_money: discount, orders_goods: lines })
  const line = (cnt, price, refunded) => ({ goods_cnt: cnt, goods_price: price, refund_goods_cnt: refunded })
  it.each([
    ['all of a sale carries all of its discount', sale(17240, 240), [172.4], [2.4]],
    ['part of it, its share to the fen', sale(8500, 240), [51], [1.44]],
    ['the rest after a refund that took 34.00 carries what that one left', sale(8500, 240, [line(4, 850, 4)]), [51], [1.44]],
    ['a tenth of a fen comes back with the whole', sale(17240, 240.5), [172.4, 100], [2.405, 1.4]],
  ])('%s', (_, sold, totals, shares) => {
    expect(totals.map(saleDiscountShare(sold))).toEqual(shares)
  })

  it('refunds of a sale in turn carry exactly its discount, one fen included', () => {
    const carried = []
    const lines = [line(3, 100, 0)]
    for (let refund = 0; refund < 3; refund += 1) {
      carried.push(saleDiscountShare(sale(300, 1, lines))(1))
      lines[0].refund_goods_cnt += 1
    }
    expect(carried).toEqual([0, 0.01, 0])
  })

  it('a sale without a discount, or without goods, carries none', () => {
    expect([saleDiscountShare(sale(8500, 0)), saleDiscountShare(sale(0, 100)), saleDiscountShare({})]).toEqual([null, null, null])
  })
})
