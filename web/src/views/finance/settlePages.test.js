import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { approvedOrders, createOrders as createReceipt, getOrders as getReceipt, listOrders as listReceipts } from '@/api/receipt'
import { createOrders as createPayment } from '@/api/payment'
import { createOrders as createChargeoff, getOrders as getChargeoff, listOrders as listChargeoffs } from '@/api/chargeoff'
import { listSettleOrders, listStoreSettleStats } from '@/api/settle'
import ReceiptCreate from './receipt/create.vue'
import PaymentCreate from './payment/create.vue'
import ReceiptDetail from './receipt/detail.vue'
import ReceiptIndex from './receipt/index.vue'
import ChargeoffCreate from './chargeoff/create.vue'
import ChargeoffDetail from './chargeoff/detail.vue'
import ChargeoffIndex from './chargeoff/index.vue'
import SettleReport from './report/settleReport.vue'
import SettleOrdersTable from '@/components/SettleOrdersTable/index.vue'

// Pickers and uploads have suites of their own; here they are stand-ins the test drives.
const { stub } = vi.hoisted(() => ({
  stub: (name, setup) => async () => {
    const vue = await import('vue')
    return {
      default: vue.defineComponent({
        name,
        inheritAttrs: false,
        props: { modelValue: null, type: null, name: null },
        emits: ['change', 'update:modelValue', 'update:name', 'update:type'],
        setup(_props, context) {
          setup?.(context)
          return () => vue.h('div', { class: `stub-${name}` })
        },
      }),
    }
  },
}))
const fake = vi.hoisted(() => ({ picker: null, loadRows: [], nav: { route: null, router: { push: vi.fn() }, closeCurrent: vi.fn() } }))

vi.mock(
  '@/components/QzOrdersSelecter/index.vue',
  stub('QzOrdersSelecter', ({ expose }) => {
    fake.picker = { show: vi.fn(), loadOrders: vi.fn(async () => fake.loadRows) }
    expose(fake.picker)
  }),
)
vi.mock('@/components/QzBizSelecter/index.vue', stub('QzBizSelecter'))
vi.mock('@/components/QzAccountSelecter/index.vue', stub('QzAccountSelecter'))
vi.mock('@/components/QzImageUpload/index.vue', stub('QzImageUpload'))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('vue-router', () => ({ useRouter: () => fake.nav.router }))
vi.mock('@/api/receipt', () => ({
  createOrders: vi.fn(),
  getOrders: vi.fn(),
  listOrders: vi.fn(),
  approvedOrders: vi.fn(),
  deleteOrders: vi.fn(),
  chargeOffOrders: vi.fn(),
  exportOrders: vi.fn(),
}))
vi.mock('@/api/payment', () => ({ createOrders: vi.fn() }))
vi.mock('@/api/chargeoff', () => ({ createOrders: vi.fn(), listOrders: vi.fn(), getOrders: vi.fn() }))
vi.mock('@/api/settle', () => ({ listSettleOrders: vi.fn(), listStoreSettleStats: vi.fn(), listSupplierSettleStats: vi.fn() }))

// Open orders as the picker hands them over (fen).
const order = (id, open, extra = {}) => ({ _id: id, orders_no: `NO-${id}`, orders_date: 1, orders_total_money: open, unsettle_money: open, ...extra })

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'creator', member_name: '张会计' }
  fake.nav.route = reactive({ name: '', fullPath: '', query: {}, params: {} })
  createReceipt.mockResolvedValue({ data: 'r1' })
  createPayment.mockResolvedValue({ data: 'p1' })
  createChargeoff.mockResolvedValue({ data: 'h1' })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function open(component, name, { query = {}, params = {} } = {}) {
  Object.assign(fake.nav.route, { name, query, params, fullPath: `/${name}?${new URLSearchParams(query)}` })
  wrapper = mount(component, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const itemOf = (label) => wrapper.findAll('.arco-form-item').find((node) => node.find('.arco-form-item-label').text().includes(label))
async function typeInto(input, value) {
  await input.trigger('focus')
  await input.setValue(String(value))
  await input.trigger('blur')
  await flushPromises()
}
const typeMoney = (label, value) => typeInto(itemOf(label).find('input'), value)
const clickButton = async (text) => {
  await wrapper.findAll('button').find((node) => node.text().trim() === text).trigger('click')
  await flushPromises()
}
async function pickParty(id, name, index = 0) {
  const picker = wrapper.findAllComponents({ name: 'QzBizSelecter' })[index]
  picker.vm.$emit('update:modelValue', id)
  picker.vm.$emit('update:name', name)
  picker.vm.$emit('change', id, { _id: id, name })
  await flushPromises()
}
async function pickOrders(rows) {
  fake.picker.show.mock.calls.at(-1)[0].success(rows)
  await flushPromises()
}
const formOf = () => wrapper.findComponent({ name: 'SettleForm' }).vm.form ?? wrapper.vm.form
const lineInputs = () => wrapper.findAll('.unsettle-orders-table__input input')

describe('receipt and payment forms', () => {
  it('settles a 100.00 order with 90 received and 10 discount, in fen, and opens the receipt', async () => {
    await open(ReceiptCreate, 'FinanceReceiptCreate')
    const error = vi.spyOn(Message, 'error')
    await clickButton('添加订单')
    expect(error).toHaveBeenCalledWith('请先选择付款方')
    expect(fake.picker.show).not.toHaveBeenCalled()

    await pickParty('s1', '客户甲')
    await clickButton('添加订单')
    expect(fake.picker.show.mock.calls[0][0]).toMatchObject({
      ordersType: 'sales',
      disabledIds: [],
      reqParams: { settleState: 'unsettle', dateSort: 'desc', storeId: 's1' },
    })
    await pickOrders([order('o1', 10000, { settle_money: 500 })])
    expect(itemOf('实收金额').find('input').element.value).toBe('100')

    await typeMoney('实收金额', 90)
    expect(itemOf('优惠金额').find('input').element.value).toBe('10')
    expect(wrapper.text()).toContain('清除优惠')

    await clickButton('保存 (Ctrl+S)')
    expect(createReceipt).toHaveBeenCalledTimes(1)
    expect(createReceipt.mock.calls[0][0]).toMatchObject({
      biz_type: 1,
      biz_id: 's1',
      biz_name: '客户甲',
      settle_type: 10,
      actual_money: 9000,
      discount_money: 1000,
      account_id: '10',
      orders_list: [{ orders_id: 'o1', orders_type: 'sales', unsettle_money: 10000, settle_money: 10000 }],
    })
    expect(fake.nav.closeCurrent).toHaveBeenCalled()
    expect(fake.nav.router.push.mock.calls[0][0].path).toBe('/finance/receipt/detail/r1')
  })

  it('clamps a line, drops the lines on a new customer, and sends an advance without lines', async () => {
    await open(ReceiptCreate, 'FinanceReceiptCreate')
    const info = vi.spyOn(Message, 'info')
    await pickParty('s1', '客户甲')
    await clickButton('添加订单')
    await pickOrders([order('o1', 10000)])
    await typeInto(lineInputs()[0], 150)
    expect(info).toHaveBeenCalledWith('订单收款金额大于待收金额，已自动更正。')
    expect(lineInputs()[0].element.value).toBe('100')

    await typeMoney('实收金额', 120)
    expect(info).toHaveBeenCalledWith('收款金额大于待收金额，已自动修正')
    expect(itemOf('实收金额').find('input').element.value).toBe('100')

    await pickParty('s2', '客户乙')
    expect(lineInputs()).toHaveLength(0)

    itemOf('收款类型').findComponent({ name: 'Select' }).vm.$emit('update:modelValue', 30)
    await flushPromises()
    expect(itemOf('待结订单')).toBeUndefined()
    expect(itemOf('优惠金额')).toBeUndefined()
    await typeMoney('实收金额', 150)
    await clickButton('保存 (Ctrl+S)')
    expect(createReceipt.mock.calls[0][0]).toMatchObject({ settle_type: 30, orders_list: [], actual_money: 15000, discount_money: 0 })
  })

  it('blocks saving lines that sum below zero or hold a zero line', async () => {
    await open(ReceiptCreate, 'FinanceReceiptCreate')
    await pickParty('s1', '客户甲')
    await clickButton('添加订单')
    await pickOrders([order('o1', 2000), order('o2', -5000)])
    await clickButton('保存 (Ctrl+S)')
    expect(wrapper.text()).toContain('当前待结订单结算总金额小于零，可以添加其他订单进行冲销')
    await clickButton('添加订单')
    await pickOrders([order('o3', 10000)])
    await typeInto(lineInputs()[1], 0)
    await clickButton('保存 (Ctrl+S)')
    expect(wrapper.text()).toContain('请检查列表，移除结算金额为零项')
    expect(createReceipt).not.toHaveBeenCalled()
  })

  it('opens a payment with the supplier and its order from the route query', async () => {
    fake.loadRows = [order('po1', 4000, { goods_total_count: 3 })]
    await open(PaymentCreate, 'FinancePaymentCreate', { query: { bizId: 'v1', bizType: '2', ordersId: 'po1', ordersType: 'purchase' } })
    expect(fake.picker.loadOrders).toHaveBeenCalledWith('po1', 'purchase')
    expect(wrapper.text()).toContain('新建付款单')
    expect(wrapper.text()).toContain('进货付款')
    expect(lineInputs()[0].element.value).toBe('40')
    await clickButton('保存 (Ctrl+S)')
    expect(createPayment.mock.calls[0][0]).toMatchObject({
      biz_type: 2,
      biz_id: 'v1',
      settle_type: 20,
      actual_money: 4000,
      orders_list: [{ orders_id: 'po1', orders_type: 'purchase', orders_goods_cnt: 3, settle_money: 4000 }],
    })
  })
})

describe('charge-off form', () => {
  it('balances a refund of 30 against orders of 50 and 20, refuses the zero line, then saves both sides', async () => {
    await open(ChargeoffCreate, 'FinanceChargeoffCreate')
    const error = vi.spyOn(Message, 'error')
    await clickButton('添加')
    expect(error).toHaveBeenCalledWith('请先选择业务方')
    await pickParty('s1', '客户甲')

    await clickButton('添加')
    expect(fake.picker.show.mock.calls[0][0]).toMatchObject({ ordersType: 'sales-refund', reqParams: { storeId: 's1' } })
    await pickOrders([order('t1', 3000, { orders_type: 'sales-refund' })])
    expect(wrapper.text()).not.toContain('自动平衡对冲金额')
    await wrapper.findAll('button').filter((node) => node.text().trim() === '添加')[1].trigger('click')
    await flushPromises()
    expect(fake.picker.show.mock.calls[1][0].ordersType).toBe('sales')
    await pickOrders([order('a', 5000, { orders_type: 'sales' }), order('b', 2000, { orders_type: 'sales' })])

    expect(itemOf('核销金额').find('input').element.value).toBe('30')
    expect(lineInputs().map((input) => input.element.value)).toEqual(['30', '30', '0'])
    await clickButton('保存 (Ctrl+S)')
    expect(error).toHaveBeenCalledWith('请检查列表，移除结算金额为零项')
    expect(createChargeoff).not.toHaveBeenCalled()

    // Raising an order line by hand leaves the amount; saving then asks for balancing first.
    await wrapper.findAll('.unsettle-orders-table .arco-btn-status-danger')[0].trigger('click')
    await typeInto(lineInputs()[1], 40)
    await clickButton('保存 (Ctrl+S)')
    expect(error).toHaveBeenLastCalledWith('冲销两侧金额与核销金额不一致，请点击自动平衡对冲金额')
    await clickButton('自动平衡对冲金额')
    await clickButton('保存 (Ctrl+S)')
    expect(createChargeoff.mock.calls[0][0]).toMatchObject({
      settle_type: 101,
      biz_id: 's1',
      actual_money: 3000,
      orders_list: [
        { orders_id: 't1', orders_type: 'sales-refund', settle_money: 3000 },
        { orders_id: 'a', orders_type: 'sales', settle_money: 3000 },
      ],
    })
    expect(fake.nav.router.push.mock.calls[0][0].path).toBe('/finance/chargeoff/detail/h1')
  })

  it('switching to 201 clears the party and both sides and picks suppliers', async () => {
    await open(ChargeoffCreate, 'FinanceChargeoffCreate')
    await pickParty('s1', '客户甲')
    await clickButton('添加')
    await pickOrders([order('t1', 3000)])
    itemOf('核销类型').findComponent({ name: 'Select' }).vm.$emit('update:modelValue', 201)
    await flushPromises()
    expect(wrapper.vm.form).toMatchObject({ settle_type: 201, biz_type: 2, biz_id: '', actual_money: 0 })
    expect(wrapper.vm.source).toHaveLength(0)
    expect(wrapper.findAllComponents({ name: 'QzBizSelecter' })[0].props('type')).toBe(2)
    expect(wrapper.text()).toContain('购退单')
  })
})

describe('detail, settlement records and arrears report', () => {
  it('shows an error with a retry when the detail does not load, then the receipt with its lines', async () => {
    getReceipt.mockRejectedValueOnce(new Error('网络错误'))
    await open(ReceiptDetail, 'FinanceReceiptDetailId', { params: { id: 'r1' } })
    expect(wrapper.text()).toContain('加载数据失败')
    getReceipt.mockResolvedValueOnce({
      data: {
        _id: 'r1', orders_no: 'SK001', state: 1, settle_type: 30, actual_money: 15000, chargeoff_money: 5000, account_id: '12',
        biz_id: 's1', biz_name: '客户甲', create_uid: 'x',
        orders_list: [{ orders_id: 'o1', orders_no: 'XS1', orders_type: 'sales', settle_money: 5000, chargeoff_money: 5000, settle_state: 9 }],
      },
    })
    await clickButton('重试')
    const text = wrapper.text()
    for (const shown of ['付款方：客户甲', '待核销', '自动核销', '剩余金额:100.00', '现金余额', '已结清', '核销金额:50.00']) expect(text).toContain(shown)
    expect(wrapper.find('.arco-alert-warning').exists()).toBe(true)
    expect(wrapper.findAll('.arco-table-tr')).toHaveLength(2)
  })

  it('loads nothing for no settlement ids, and shows only the referenced order\'s part', async () => {
    wrapper = mount(SettleOrdersTable, { props: { refOrdersId: 'o1', ordersIds: [] }, global: { plugins: [ArcoVue, ArcoVueIcon] } })
    await flushPromises()
    expect(listSettleOrders).not.toHaveBeenCalled()
    wrapper.unmount()

    listSettleOrders.mockResolvedValue({
      data: [
        { _id: 'r1', orders_no: 'SK1', orders_type: 'receipt', actual_money: 9000, orders_list: [{ orders_id: 'o1', settle_money: 6000 }, { orders_id: 'o2', settle_money: 4000 }] },
        { _id: 'h1', orders_no: 'HX1', orders_type: 'chargeoff', chargeoff_money: 3000, orders_list: [{ orders_id: 'o1', chargeoff_money: 3000 }] },
      ],
    })
    wrapper = mount(SettleOrdersTable, { props: { refOrdersId: 'o1', ordersIds: ['r1', 'h1'] }, global: { plugins: [ArcoVue, ArcoVueIcon] } })
    await flushPromises()
    expect(listSettleOrders.mock.calls[0][0]).toMatchObject({ ordersIds: ['r1', 'h1'] })
    const text = wrapper.text()
    for (const shown of ['90.00', '60.00', '30.00', '合计', '90.00']) expect(text).toContain(shown)
    expect(text).not.toContain('40.00')
  })

  it('totals a transfer\'s two legs as the transfer\'s amount, not twice it', async () => {
    const leg = (id, account) => ({ _id: id, orders_no: id, orders_type: 'dailyIncpay', actual_money: 10000, account_name: account, orders_list: [{ orders_id: 't1', settle_money: 10000 }] })
    listSettleOrders.mockResolvedValue({ data: [leg('SZ1', '微 信'), leg('SZ2', '支付宝')] })
    wrapper = mount(SettleOrdersTable, { props: { refOrdersId: 't1', ordersIds: ['SZ1', 'SZ2'], total: 10000 }, global: { plugins: [ArcoVue, ArcoVueIcon] } })
    await flushPromises()
    const summary = wrapper.find('.arco-table-tr-summary')
    expect(summary.text()).toContain('100.00')
    expect(summary.text()).not.toContain('200.00')
  })

  it('hides a report tab without its right; "收款" opens the receipt form with the customer', async () => {
    useUserStore().companyInfo = { _id: 'c1', role: 'member', permissions: ['settle-store-stats'] }
    listStoreSettleStats.mockResolvedValue({
      data: { data: [{ biz_id: 's1', biz_name: '客户甲', begin_amount: 0, net_should_amount: 10000, net_actual_amount: 9000, net_discount_amount: 1000, net_settled_amount: 10000, net_unsettle_amount: 0 }] },
    })
    await open(SettleReport, 'FinanceReportSettleReport')
    expect(wrapper.text()).toContain('客户-应收欠款')
    expect(wrapper.text()).not.toContain('供应商-应付欠款')
    expect(listStoreSettleStats.mock.calls[0][0]).toMatchObject({ startDay: '2023-01-01', pageNo: 1 })
    await wrapper.findAll('a, .arco-link').find((node) => node.text() === '收款').trigger('click')
    expect(fake.nav.router.push.mock.calls[0][0]).toMatchObject({ path: '/finance/receipt/create', query: { bizId: 's1', bizType: 1 } })
  })
})

describe('receipt list', () => {
  const rows = Array.from({ length: 11 }, (_, i) => ({ _id: `r${i}`, orders_no: `SK${i}`, state: 1, settle_type: i === 0 ? 30 : 10, actual_money: 1000, account_id: '11' }))

  it('filters the first load by the route query, marks an advance 待核销 and prints at most 10', async () => {
    listReceipts.mockResolvedValue({ data: { data: rows, total: 11 } })
    await open(ReceiptIndex, 'FinanceReceiptIndex', { query: { bizId: 's1', bizType: '1', startDay: '1000', endDay: '2000' } })
    expect(listReceipts).toHaveBeenCalledTimes(1)
    expect(listReceipts.mock.calls[0][0]).toMatchObject({ bizId: 's1', bizType: 1, startDay: 1000, endDay: 2000, pageNo: 1, state: '' })
    expect(wrapper.text()).toContain('待核销')
    expect(wrapper.text()).toContain('支付宝')

    const warning = vi.spyOn(Message, 'warning')
    await clickButton('打印')
    expect(warning).toHaveBeenLastCalledWith('请勾选要打印的订单！')
    wrapper.findComponent({ name: 'Table' }).vm.$emit('select-all', true)
    await flushPromises()
    await clickButton('打印')
    expect(warning).toHaveBeenLastCalledWith('批量打印，允许最多10条')
  })

  it('approves from the detail and reloads it once, lines shown once', async () => {
    const pending = { _id: 'r1', orders_no: 'SK1', state: 0, settle_type: 10, create_uid: 'x', orders_list: [{ orders_id: 'o1', orders_no: 'XS1', orders_type: 'sales', settle_state: 0 }] }
    getReceipt.mockResolvedValueOnce({ data: pending }).mockResolvedValueOnce({ data: { ...pending, state: 1, orders_list: [{ ...pending.orders_list[0], settle_state: 9 }] } })
    approvedOrders.mockResolvedValue({ data: null })
    await open(ReceiptDetail, 'FinanceReceiptDetailId', { params: { id: 'r1' } })
    await clickButton('审核通过')
    expect(approvedOrders).toHaveBeenCalledWith('r1')
    expect(getReceipt).toHaveBeenCalledTimes(2)
    expect(wrapper.findAll('.arco-table-tr')).toHaveLength(2)
    expect(wrapper.text()).toContain('已结清')
    expect(wrapper.text()).not.toContain('审核通过')
  })
})

// Charge-offs print through the same preview as receipts once it takes their type.
describe('charge-off list and detail', () => {
  it('offer 打印', async () => {
    const chargeoff = { _id: 'h1', orders_no: 'HX1', orders_type: 'chargeoff', state: 1, settle_type: 50, actual_money: 3000, orders_list: [] }
    listChargeoffs.mockResolvedValue({ data: { data: [chargeoff], total: 1 } })
    getChargeoff.mockResolvedValue({ data: chargeoff })
    await open(ChargeoffIndex, 'FinanceChargeoffIndex')
    expect(wrapper.findAll('button').map((b) => b.text())).toContain('打印')
    wrapper.unmount()
    await open(ChargeoffDetail, 'FinanceChargeoffDetailId', { params: { id: 'h1' } })
    expect(wrapper.findAll('button').map((b) => b.text())).toContain('打印')
  })
})
