import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { downloadUrl } from '@/utils/file'
import OrdersList from './OrdersList.vue'
import { tableMinWidth } from '@/utils/tableWidth'
import { ACTION_WIDTH, listColumns } from './ordersList'

// The pickers have suites of their own; here they are stand-ins.
const { stub } = vi.hoisted(() => ({
  stub: (name) => async () => {
    const vue = await import('vue')
    return { default: vue.defineComponent({ name, inheritAttrs: false, props: { modelValue: null }, setup: () => () => vue.h('div') }) }
  },
}))
const fake = vi.hoisted(() => ({ api: null, nav: { route: null, router: { push: null } } }))

for (const name of ['QzBizSelecter', 'QzGoodSelecter', 'QzWarehouseSelecter', 'QzAreaSelecter']) {
  vi.mock(`@/components/${name}/index.vue`, stub(name))
}
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('vue-router', () => ({ useRouter: () => fake.nav.router }))
vi.mock('@/api/tradeOrders', () => ({ tradeApi: () => fake.api }))
vi.mock('@/utils/file', () => ({ downloadUrl: vi.fn() }))

const row = (id, extra = {}) => ({ _id: id, orders_no: `NO-${id}`, orders_date: 1767225600000, store: { name: '好客超市' }, state: 0, create_uid: 'u1', ...extra })

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  fake.api = {
    listOrders: vi.fn(async () => ({ data: { data: [row('a'), row('b', { state: 2, create_uid: 'u2' })], total: 2 } })),
    exportOrders: vi.fn(async () => ({ data: { fileUrl: 'http://x/f.xlsx', fileName: 'f.xlsx' } })),
    deleteOrders: vi.fn(async () => ({})),
    approvedOrders: vi.fn(),
  }
  fake.nav.router.push = vi.fn()
  fake.nav.route = reactive({ name: 'List', fullPath: '/list', path: '/list', query: {}, params: {} })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

function signIn(role, permissions = []) {
  const user = useUserStore()
  user.userInfo = { ...user.userInfo, _id: 'u1' }
  user.companyInfo = { _id: 'c1', name: '公司', role, permissions, member_name: '张三' }
}

async function open(type, query = {}) {
  Object.assign(fake.nav.route, { query, fullPath: `/list?${new URLSearchParams(query)}` })
  wrapper = mount(OrdersList, { props: { type }, global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}

const lastQuery = () => fake.api.listOrders.mock.calls.at(-1)[0]
const button = (text) => wrapper.findAll('button').find((node) => node.text().trim() === text)

describe('trade document lists', () => {
  it('a sales list opened from a customer searches that customer over both days of the route', async () => {
    signIn('creator')
    await open('sales', { storeId: 's1', startDay: '1767139200000', endDay: '1767225599999', t: '1' })
    expect(fake.api.listOrders).toHaveBeenCalledTimes(1)
    expect(lastQuery()).toMatchObject({ storeId: 's1', startDay: 1767139200000, endDay: 1767225599999, pageNo: 1 })

    Object.assign(fake.nav.route, { query: { storeId: 's2', t: '2' }, fullPath: '/list?storeId=s2&t=2' })
    await flushPromises()
    expect(lastQuery()).toMatchObject({ storeId: 's2' })
  })

  it('a sales list opened from a report row searches its category and the approved states, ticked in the full form', async () => {
    signIn('creator')
    await open('sales', { categoryId: 'c1', state: ['1', '2', '3', '9'], t: '1' })
    expect(lastQuery()).toMatchObject({ categoryId: 'c1', state: [1, 2, 3, 9] })
    const ticked = wrapper.findAll('.arco-checkbox-checked').map((node) => node.text().trim())
    expect(ticked).toEqual(['待出库', '待发货', '待签收', '已完成'])

    await button('重置').trigger('click')
    await button('查询').trigger('click')
    await flushPromises()
    expect(lastQuery()).toMatchObject({ categoryId: '', state: [] })
  })

  it('a purchase list searches once as it is and greys 新增 out for those who may not create', async () => {
    signIn('user', ['purchase-orders-query'])
    await open('purchase', { supplierId: 'p1' })
    expect(lastQuery()).toMatchObject({ supplierId: '' })
    expect(button('新增').attributes('disabled')).toBeDefined()
    expect(button('导出')).toBeUndefined()
  })

  // A member who reads only their own documents, sent from a report's 详细 to everyone's sales of a
  // customer, is told why none are listed.
  it.each([
    ['a member of their own documents', ['sales-orders-query', 'sales-store-report'], '暂无数据：未授予“查看他人单据”权限，只列出您经手的单据'],
    ['a member who sees every document', ['sales-orders-query', 'query-orders-all'], '暂无数据'],
  ])('an empty sales list for %s says why', async (_, permissions, shown) => {
    signIn('user', permissions)
    fake.api.listOrders.mockResolvedValue({ data: { data: [], total: 0 } })
    await open('sales', { storeId: 's1', startDay: '1767139200000', endDay: '1767225599999', t: '1' })
    expect(wrapper.find('.arco-empty-description').text()).toBe(shown)
  })

  it('the refund list offers the refund states', async () => {
    signIn('creator')
    await open('sales-refund')
    await wrapper.find('.filter-trade-orders__simple .arco-select').trigger('click')
    await flushPromises()
    const popup = [...document.querySelectorAll('.arco-select-dropdown')].find((node) => node.textContent.includes('待审核'))
    const choices = [...popup.querySelectorAll('.arco-select-option')].map((node) => node.textContent.trim())
    expect(choices).toEqual(['全 部', '待审核', '待入库', '已入库', '待完成', '已完成'])
  })

  it('exports every order of the query, or the ticked ones; costs only for administrators', async () => {
    signIn('user', ['sales-orders-export', 'sales-orders-query'])
    await open('sales')
    const warning = vi.spyOn(Message, 'warning')
    await button('导出').trigger('click')
    await flushPromises()
    document.querySelector('.arco-dropdown-option:first-child').click()
    await flushPromises()
    expect(warning).toHaveBeenCalledWith('请勾选要导出的订单！')

    document.querySelector('.arco-dropdown-option:last-child').click()
    await flushPromises()
    const costBox = [...document.querySelectorAll('.arco-modal .arco-checkbox')].find((node) => node.textContent.includes('成本/利润'))
    expect(costBox.classList.contains('arco-checkbox-disabled')).toBe(true)
    ;[...document.querySelectorAll('.arco-modal button')].find((node) => node.textContent.trim() === '立即导出').click()
    await flushPromises()
    expect(fake.api.exportOrders).toHaveBeenCalledWith(expect.objectContaining({ ordersIds: [], hasDetail: false, startDay: lastQuery().startDay }))
    expect(downloadUrl).toHaveBeenCalledWith('http://x/f.xlsx', 'f.xlsx')
  })

  it('the row menu offers deleting only where the rules do, and deletes with the state shown', async () => {
    signIn('user', ['sales-orders-create', 'sales-orders-query'])
    await open('sales')
    const menus = wrapper.findAll('.arco-table-tr').filter((node) => node.text().includes('更多'))
    expect(menus.map((node) => node.text().includes('NO-a'))).toEqual([true])
    await menus[0].findAll('.arco-link').find((node) => node.text().includes('更多')).trigger('mouseenter')
    // The menu opens after the kit's hover delay.
    await new Promise((resolve) => setTimeout(resolve, 300))
    await flushPromises()
    const remove = [...document.querySelectorAll('.arco-dropdown-option')].find((node) => node.textContent.trim() === '删除')
    remove.click()
    await flushPromises()
    ;[...document.querySelectorAll('.arco-modal-footer .arco-btn-primary')].pop().click()
    await flushPromises()
    expect(fake.api.deleteOrders).toHaveBeenCalledWith('a', { state: 0 })
  })
})

describe('trade list widths', () => {
  // A least width under the columns' sum left 备注, the one column without a width, nothing.
  it.each(['sales', 'sales-refund', 'purchase', 'purchase-refund'])('keeps room for every %s column', (type) => {
    const columns = [...listColumns(type), { title: '操作', width: ACTION_WIDTH }]
    const fixedWidths = columns.reduce((sum, column) => sum + (column.width ?? 0), 0)
    expect(tableMinWidth(columns)).toBeGreaterThanOrEqual(fixedWidths + 40 + 120)
  })
})
