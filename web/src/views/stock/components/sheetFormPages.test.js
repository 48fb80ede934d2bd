// The transfer and stock-taking form pages: a new address starts blank, an edit loads the record
// into the header and the line table, a save sends the header (money in fen) with the lines and
// opens the detail page; a kept-alive tab keeps its edits; a stock-taking form unlocks what it
// locked unless it saved it.
import '../../../../tests/helpers/arcoDom'
import { quietFeedback } from '../../../../tests/helpers/quietFeedback'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Message, Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import * as invetakApi from '@/api/invetak'
import * as transferApi from '@/api/transfer'
import { updateWarehouseLock } from '@/api/warehouse'
import InvetakCreate from '../invetak/create.vue'
import TransferCreate from '../transfer/create.vue'

// The line tables and the warehouse picker have suites of their own; here they are stand-ins.
const fake = vi.hoisted(() => ({
  lines: [],
  totals: {},
  invalid: '',
  table: null,
  warehouseInfo: null,
  nav: { route: null, router: { push: null }, closeCurrent: null },
}))
const { table } = vi.hoisted(() => ({
  table: (name) => async () => {
    const { defineComponent, h, inject } = await import('vue')
    return {
      default: defineComponent({
        name,
        emits: ['change'],
        setup(_, { expose }) {
          fake.warehouseInfo = inject('warehouseInfo')
          fake.table = {
            initData: vi.fn(),
            getData: () => fake.lines.map((line) => ({ ...line })),
            getSummaryData: () => fake.totals,
            validate: () => {
              if (fake.invalid) throw new Error(fake.invalid)
            },
          }
          expose(fake.table)
          return () => h('div', { class: 'stub-table' })
        },
      }),
    }
  },
}))

vi.mock('@/components/QzSheetGoodsTable/index.vue', table('QzSheetGoodsTable'))
vi.mock('@/components/QzWarehouseSelecter/index.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return {
    default: defineComponent({
      name: 'QzWarehouseSelecter',
      props: { modelValue: null, name: null, lockMode: Boolean },
      emits: ['update:modelValue', 'update:name', 'change'],
      setup: () => () => h('div', { class: 'stub-warehouse' }),
    }),
  }
})
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('@/api/invetak', () => ({ getOrders: vi.fn(), saveOrders: vi.fn() }))
vi.mock('@/api/transfer', () => ({ getOrders: vi.fn(), saveOrders: vi.fn() }))
vi.mock('@/api/warehouse', () => ({ listWarehouse: vi.fn(), updateWarehouseLock: vi.fn() }))

const LINE = { goods_id: 'g1', goods_name: '可乐', goods_unit: '瓶', stock_cnt: 10, actual_cnt: 8, goods_cnt: 5, goods_price: 2 }
const KINDS = [
  {
    kind: 'transfer',
    page: TransferCreate,
    api: transferApi,
    name: 'StockTransferCreate',
    title: '调拨开单',
    picks: [
      ['w1', '默认仓库'],
      ['w2', '二号仓'],
    ],
    totals: { totalMoney: 10, totalCount: 5 },
    sent: { out_warehouse_id: 'w1', out_warehouse_name: '默认仓库', into_warehouse_id: 'w2', into_warehouse_name: '二号仓', orders_total_money: 1000, orders_goods_count: 5 },
    stored: { out_warehouse_id: 'w1', out_warehouse_name: '默认仓库', into_warehouse_id: 'w2', into_warehouse_name: '二号仓', orders_total_money: 1000 },
  },
  {
    kind: 'invetak',
    page: InvetakCreate,
    api: invetakApi,
    name: 'StockInvetakCreate',
    title: '盘点开单',
    picks: [['w1', '默认仓库']],
    totals: { overageMoney: 3.6, shortageMoney: -5, overageCount: 3, shortageCount: 2 },
    sent: { warehouse_id: 'w1', warehouse_name: '默认仓库', overage_money: 360, shortage_money: -500, overage_count: 3, shortage_count: 2 },
    stored: { warehouse_id: 'w1', warehouse_name: '默认仓库', overage_money: 360, shortage_money: -500 },
  },
]

// Messages are read from their calls, not rendered: a rendered one's leave transition
// can outlive the test's DOM and fail the run from nowhere.
let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'creator', member_name: '张库管' }
  Object.assign(fake, { lines: [], totals: {}, invalid: '' })
  fake.nav.router.push = vi.fn()
  fake.nav.closeCurrent = vi.fn()
  updateWarehouseLock.mockResolvedValue({})
  quietFeedback()
  // Unsaved work is given up whenever the form asks.
  vi.spyOn(Modal, 'confirm').mockImplementation(({ onOk }) => onOk())
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function open({ page, name, kind }, query = {}) {
  const search = new URLSearchParams(query).toString()
  fake.nav.route = reactive({ name, fullPath: `/stock/${kind}/create${search ? `?${search}` : ''}`, query })
  wrapper = mount(page, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}

const pickers = () => wrapper.findAllComponents({ name: 'QzWarehouseSelecter' })
async function pick(index, id, name, before = { state: 1 }) {
  const picker = pickers()[index]
  picker.vm.$emit('update:modelValue', id)
  picker.vm.$emit('update:name', name)
  picker.vm.$emit('change', id, before)
  await flushPromises()
}
const button = (text) => wrapper.findAll('button').find((b) => b.text() === text)
async function click(text) {
  await button(text).trigger('click')
  await flushPromises()
}
const remark = () => wrapper.findComponent({ name: 'Textarea' })

describe.each(KINDS)('the $kind form', (sheet) => {
  it('saves a new document only when complete, in fen, and opens its detail', async () => {
    sheet.api.saveOrders.mockResolvedValue({ data: 'new-1' })
    await open(sheet)
    expect(wrapper.find('.arco-card-header').text()).toContain(sheet.title)
    expect(wrapper.findAll('input').some((input) => input.element.value === '张库管')).toBe(true)

    await click('保存 (Ctrl+S)')
    expect(sheet.api.saveOrders).not.toHaveBeenCalled()

    for (const [index, [id, name]] of sheet.picks.entries()) await pick(index, id, name)
    // The line pickers show stock of the warehouse goods leave (or are counted in).
    expect(fake.warehouseInfo.value).toEqual({ _id: 'w1', name: '默认仓库' })
    fake.lines = [LINE]
    fake.totals = sheet.totals
    fake.invalid = '#1:「可乐」请输入数量'
    await click('保存 (Ctrl+S)')
    expect(Message.error).toHaveBeenCalledWith('#1:「可乐」请输入数量')
    expect(sheet.api.saveOrders).not.toHaveBeenCalled()

    fake.invalid = ''
    await click('保存 (Ctrl+S)')
    const [id, payload] = sheet.api.saveOrders.mock.calls[0]
    expect(id).toBe('')
    expect(payload).toMatchObject({ ...sheet.sent, create_uname: '张库管', remark: '' })
    expect(payload.orders_goods).toEqual([expect.objectContaining({ goods_id: 'g1', goods_price: 200 })])
    expect(Message.success).toHaveBeenCalledWith('保存成功')
    expect(fake.nav.closeCurrent).toHaveBeenCalled()
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path: `/stock/${sheet.kind}/detail/new-1`, query: { t: expect.any(Number) } })
  })

  it('edits a stored document: loads it in yuan and saves it back under its id without server fields', async () => {
    const record = { _id: 'd1', orders_no: 'NO1', state: 0, orders_date: 1700000000000, remark: '月底', ...sheet.stored }
    sheet.api.getOrders.mockResolvedValue({ data: { ...record, orders_goods: [{ ...LINE, goods_price: 200, total_money: 1000 }] } })
    sheet.api.saveOrders.mockResolvedValue({ data: {} })
    await open(sheet, { type: 'edit', id: 'd1' })
    expect(sheet.api.getOrders).toHaveBeenCalledWith('d1')
    expect(wrapper.find('.arco-card-header').text()).toContain('编辑订单')
    expect(fake.table.initData.mock.calls.at(-1)[0]).toEqual([expect.objectContaining({ goods_id: 'g1', goods_price: 2, total_money: 10 })])
    expect(remark().props('modelValue')).toBe('月底')

    fake.lines = [LINE]
    fake.totals = sheet.totals
    await click('保存 (Ctrl+S)')
    const [id, payload] = sheet.api.saveOrders.mock.calls[0]
    expect(id).toBe('d1')
    expect(payload).toMatchObject({ ...sheet.sent, orders_date: 1700000000000, remark: '月底' })
    for (const key of ['_id', 'orders_no', 'state']) expect(payload).not.toHaveProperty(key)
    expect(fake.nav.router.push).toHaveBeenCalledWith({ path: `/stock/${sheet.kind}/detail/d1`, query: { t: expect.any(Number) } })
  })

  it('keeps its edits when its tab comes back, and starts over at a new address', async () => {
    await open(sheet)
    remark().vm.$emit('update:modelValue', '留着')
    await flushPromises()
    const { route } = fake.nav
    const at = route.fullPath
    Object.assign(route, { name: 'StockIndex', fullPath: '/stock/index' })
    await flushPromises()
    Object.assign(route, { name: sheet.name, fullPath: at })
    await flushPromises()
    expect(remark().props('modelValue')).toBe('留着')

    Object.assign(route, { fullPath: `${at}?t=2`, query: { t: '2' } })
    await flushPromises()
    expect(Modal.confirm).toHaveBeenCalledTimes(1)
    expect(remark().props('modelValue')).toBe('')
    expect(fake.table.initData).toHaveBeenLastCalledWith([])
  })
})

describe('stock-taking locks', () => {
  const invetak = KINDS.find((sheet) => sheet.kind === 'invetak')
  const unlocked = () => updateWarehouseLock.mock.calls.map(([id, locked]) => [id, locked])

  it('a save keeps the counted warehouse locked and unlocks the others it locked', async () => {
    invetak.api.saveOrders.mockResolvedValue({ data: 'new-1' })
    await open(invetak)
    await pick(0, 'w9', '三号仓')
    await pick(0, 'w8', '已锁仓', { state: 2 })
    await pick(0, 'w1', '默认仓库')
    fake.lines = [LINE]
    await click('保存 (Ctrl+S)')
    expect(invetak.api.saveOrders).toHaveBeenCalled()
    expect(unlocked()).toEqual([['w9', false]])
  })

  it.each([
    ['取消', async () => click('取消')],
    [
      'a new address',
      async () => {
        Object.assign(fake.nav.route, { fullPath: '/stock/invetak/create?t=2', query: { t: '2' } })
        await flushPromises()
      },
    ],
  ])('leaving the form by %s unlocks what it locked', async (_, leave) => {
    await open(invetak)
    await pick(0, 'w1', '默认仓库')
    await leave()
    expect(unlocked()).toEqual([['w1', false]])
  })
})
