import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { orderKind } from '@/utils/orders/kinds'
import { ORDER_STATE_CASES, caseFixture } from '../../../../tests/helpers/orderStateCases'
import OrdersDetail from './OrdersDetail.vue'

// The record tables and the dialogs have suites of their own; here they are stand-ins.
const { stub } = vi.hoisted(() => ({
  stub: (name, setup) => async () => {
    const vue = await import('vue')
    return {
      default: vue.defineComponent({
        name,
        inheritAttrs: false,
        props: { ordersIds: null, refOrdersId: null },
        setup(props, context) {
          setup?.(context)
          return () => vue.h('div', { class: `stub-${name}` })
        },
      }),
    }
  },
}))
const fake = vi.hoisted(() => ({
  api: null,
  warehouse: null,
  deliver: null,
  nav: { route: null, router: { push: null }, closeCurrent: null },
}))

vi.mock('@/components/StockOrdersTable/index.vue', stub('StockOrdersTable'))
vi.mock('@/components/SettleOrdersTable/index.vue', stub('SettleOrdersTable'))
vi.mock('@/components/QzTableSetDrawer/index.vue', stub('QzTableSetDrawer'))
vi.mock(
  '@/components/QzWarehouseSelectModal/index.vue',
  stub('QzWarehouseSelectModal', ({ expose }) => expose(fake.warehouse)),
)
vi.mock(
  '@/components/QzDeliverModal/index.vue',
  stub('QzDeliverModal', ({ expose }) => expose(fake.deliver)),
)
vi.mock('@/hooks/useOrdersTheme', () => ({ useOrdersTheme: () => ({ showTableSet: () => {} }) }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('vue-router', () => ({ useRouter: () => fake.nav.router }))
vi.mock('@/api/tradeOrders', () => ({ tradeApi: () => fake.api }))

const SALE = {
  _id: 'o1',
  orders_no: 'XS20260101001',
  orders_date: 1767225600000,
  store_id: 's1',
  store: { _id: 's1', name: '好客超市', contact: '王一', telephone: '13800000001', regions: ['安徽省', '合肥市'], address: '长江路1号' },
  create_uid: 'u1',
  create_uname: '张三',
  deliver_type: 1,
  deliver_date: 1767225600000,
  remark: '尽快',
  orders_total_money: 9500,
  onsettle_money: 0,
  state: 0,
  settle_state: 0,
  orders_goods: [{ _id: 'l1', goods_name: '可乐', goods_cnt: 2, goods_price: 3000, total_money: 6000 }],
}

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  fake.api = Object.fromEntries(
    ['getOrders', 'approvedOrders', 'applyStockOrders', 'deliverOrders', 'completeOrders', 'cancelOrders', 'deleteOrders', 'updateOrders'].map(
      (name) => [name, vi.fn(async () => ({ data: null }))],
    ),
  )
  fake.warehouse = { select: vi.fn() }
  fake.deliver = { show: vi.fn() }
  fake.nav.router.push = vi.fn()
  fake.nav.closeCurrent = vi.fn()
  fake.nav.route = reactive({ name: 'Detail', fullPath: '/detail/o1', path: '/detail/o1', query: {}, params: { id: 'o1' } })
  vi.spyOn(Modal, 'confirm').mockImplementation(({ onOk }) => onOk?.())
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function signIn({ userId = 'u1', role = 'creator', permissions = [] } = {}) {
  const user = useUserStore()
  user.userInfo = { ...user.userInfo, _id: userId }
  user.companyInfo = { _id: 'c1', name: '公司', role, permissions, member_name: '张三' }
}

async function open(type, order) {
  fake.api.getOrders.mockResolvedValue({ data: order })
  wrapper = mount(OrdersDetail, { props: { type }, global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const stateTag = () => wrapper.find('.orders-detail__header .arco-tag').text()
const headerButtons = () => wrapper.findAll('.orders-detail__header .arco-page-header-extra button').map((node) => node.text().trim())
const click = async (text) => {
  await wrapper.findAll('button').find((node) => node.text().trim() === text).trigger('click')
  await flushPromises()
}

// The header button each offered action shows as, per kind; copy is not offered on refund pages and
// the in-place updates are the cards' 修改 links.
function buttonsOf(type, offered) {
  const kind = orderKind(type)
  const labels = {
    applyStock: kind.stock.label,
    approve: '审核通过',
    deliver: '发货',
    complete: '标记完成',
    cancel: '撤销',
    settle: kind.settle.label,
    edit: '编辑',
    copy: kind.refund ? '' : '复制',
    print: '打印',
    refund: '退货',
    delete: '作废',
  }
  return offered.map((action) => labels[action]).filter(Boolean)
}

describe('order detail header', () => {
  it.each(ORDER_STATE_CASES)('$type at $state with $codes (maker $maker, admin $admin)', async (testCase) => {
    const { order, user } = caseFixture(testCase)
    signIn(user)
    await open(testCase.type, { ...SALE, ...order, store: testCase.type.startsWith('sales') ? SALE.store : undefined })
    expect(headerButtons()).toEqual(buttonsOf(testCase.type, testCase.offered))
    if (testCase.type === 'sales') expect(wrapper.findAll('a, .arco-link').some((node) => node.text() === '修改')).toBe(testCase.offered.includes('update'))
  })
})

describe('order detail actions', () => {
  beforeEach(() => signIn())

  it('approves with the state it showed, shows the state it landed in at once, and reads the order again once, a moment later, without covering it', async () => {
    vi.useFakeTimers()
    await open('sales', SALE)
    fake.api.approvedOrders.mockResolvedValue({ code: 0, data: { state: 1 } })
    await click('审核通过')
    expect(fake.api.approvedOrders).toHaveBeenCalledWith('o1', { state: 0 })
    expect(stateTag()).toBe('待出库')
    expect(headerButtons()).not.toContain('审核通过')
    expect(fake.api.getOrders).toHaveBeenCalledTimes(1)

    let answer
    fake.api.getOrders.mockReturnValue(new Promise((resolve) => (answer = resolve)))
    await vi.advanceTimersByTimeAsync(500)
    expect(fake.api.getOrders).toHaveBeenCalledTimes(2)
    expect(wrapper.find('.arco-spin-loading').exists()).toBe(false)
    answer({ data: { ...SALE, state: 1, stock_orders_ids: [] } })
    await vi.advanceTimersByTimeAsync(2000)
    expect(fake.api.getOrders).toHaveBeenCalledTimes(2)
    expect(stateTag()).toBe('待出库')
  })

  it('reads the order again when a stock document of it is voided from its tab', async () => {
    await open('sales', { ...SALE, state: 2, stock_orders_ids: ['k1'] })
    await wrapper.findAll('.arco-tabs-tab').find((node) => node.text() === '出库记录').trigger('click')
    fake.api.getOrders.mockResolvedValue({ data: { ...SALE, state: 1, stock_orders_ids: [] } })
    wrapper.findComponent({ name: 'StockOrdersTable' }).vm.$emit('voided', { _id: 'k1' })
    await flushPromises()
    expect(stateTag()).toBe('待出库')
    expect(headerButtons()).not.toContain('发货')
    // The tab stays where the user was, and shows the new list.
    expect(wrapper.find('.arco-tabs-tab-active').text()).toBe('出库记录')
    expect(wrapper.findComponent({ name: 'StockOrdersTable' }).props('ordersIds')).toEqual([])
  })

  it('stocks a whole order out into the warehouse chosen, and a traced one through the stock page', async () => {
    await open('sales', { ...SALE, state: 1 })
    await click('出库')
    document.querySelector('.arco-dropdown-option:first-child').click()
    await flushPromises()
    const [{ title, success }] = fake.warehouse.select.mock.calls[0]
    expect(title).toBe('选择出库仓库')
    await success({ _id: 'w1', name: '主仓' })
    expect(fake.api.applyStockOrders).toHaveBeenCalledWith('o1', { _id: 'w1', name: '主仓' }, { state: 1 })

    wrapper.unmount()
    await open('purchase', { ...SALE, state: 1, has_trace: true, supplier_id: 'p1', supplier: { name: '饮料厂' } })
    await click('入库')
    document.querySelector('.arco-dropdown-option:first-child').click()
    await flushPromises()
    expect(fake.warehouse.select).toHaveBeenCalledTimes(1)
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path: '/stock/orders/create', query: expect.objectContaining({ ordersId: 'o1', ordersType: 'purchase' }) })
  })

  it('asks twice before undoing, naming the step, and sends the state it showed', async () => {
    await open('sales', { ...SALE, state: 2 })
    await click('撤销')
    expect(Modal.confirm.mock.calls.map(([options]) => options.content)).toEqual(['您确定要回撤操作吗?', '确认要【撤销出库】嘛？'])
    expect(fake.api.cancelOrders).toHaveBeenCalledWith('o1', { state: 2 })
  })

  it.each([
    ['sales', '收款', { path: '/finance/receipt/create', bizId: 's1', bizType: 1, settleType: 10 }],
    ['sales-refund', '退款', { path: '/finance/payment/create', bizId: 's1', bizType: 1, settleType: 11 }],
    ['purchase', '付款', { path: '/finance/payment/create', bizId: 'p1', bizType: 2, settleType: 20 }],
    ['purchase-refund', '收款', { path: '/finance/receipt/create', bizId: 'p1', bizType: 2, settleType: 21 }],
  ])('%s: %s opens the settlement form on the document', async (type, label, { path, ...query }) => {
    await open(type, { ...SALE, state: 1, supplier_id: 'p1', supplier: { name: '饮料厂' }, refund_orders_ids: ['r1'] })
    await click(label)
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path, query: expect.objectContaining({ ...query, ordersId: 'o1', ordersType: type }) })
  })

  it('edits the delivery details in place and shows what was saved', async () => {
    await open('sales', SALE)
    await wrapper.findAll('.arco-link').find((node) => node.text() === '修改').trigger('click')
    const [{ title, data, success }] = fake.deliver.show.mock.calls[0]
    expect(title).toBe('编辑发货信息')
    expect(data).toMatchObject({ deliverType: 1, deliverDate: SALE.deliver_date, bizInfo: { contact: '王一', address: '长江路1号' } })
    const result = { deliverType: 2, deliverDate: 1767312000000, bizInfo: { ...SALE.store, contact: '李四', regions: ['上海市', '浦东新区'] } }
    // The page reads the order again; the server answers it as saved.
    fake.api.getOrders.mockResolvedValue({ data: { ...SALE, deliver_type: 2, deliver_date: result.deliverDate, store: result.bizInfo } })
    await success(result)
    await flushPromises()
    expect(fake.api.updateOrders).toHaveBeenCalledWith('o1', [{ type: 'deliver', ...result }])
    const card = wrapper.findAll('.arco-card').find((node) => node.text().startsWith('发货信息'))
    expect(card.text()).toContain('物流快递')
    expect(card.text()).toContain('上海市 / 浦东新区')
  })

  it('shows the customer of an older order kept as receiver, and its single stock document', async () => {
    const { store: _dropped, ...older } = SALE
    await open('sales', { ...older, store_id: '', receiver_id: 's9', receiver: { name: '老客户' }, rel_stock_id: 'k1' })
    expect(wrapper.find('.orders-detail__header').text()).toContain('客户:老客户')
    await wrapper.findAll('.arco-tabs-tab').find((node) => node.text() === '出库记录').trigger('click')
    expect(wrapper.findComponent({ name: 'StockOrdersTable' }).props('ordersIds')).toEqual(['k1'])
  })

  it('a failed read offers another try', async () => {
    fake.api.getOrders.mockRejectedValueOnce(new Error('网络错误'))
    wrapper = mount(OrdersDetail, { props: { type: 'sales' }, global: { plugins: [ArcoVue, ArcoVueIcon] } })
    await flushPromises()
    expect(wrapper.text()).toContain('网络错误')
    fake.api.getOrders.mockResolvedValue({ data: SALE })
    await click('重试')
    expect(wrapper.find('.orders-detail__header').text()).toContain('XS20260101001')
  })
})
