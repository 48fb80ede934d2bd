// The account transfer list and the daily income and expense list: what each asks the back end
// for, opening a record, and voiding one from its row (offered by the same rule as the detail page).
import '../../../tests/helpers/arcoDom'
import { quietFeedback } from '../../../tests/helpers/quietFeedback'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { deleteTransfer, listTransfer } from '@/api/finTransfer'
import { deleteIncpay, listIncpay } from '@/api/dailyacc'
import TransferIndex from './transfer/index.vue'
import IncpayIndex from './dailyIncpay/index.vue'

const fake = vi.hoisted(() => ({ router: { push: null }, filter: { state: 0, startDay: 1, endDay: 2, keyword: '' } }))
const { stub } = vi.hoisted(() => ({
  stub: (name, exposed) => async () => {
    const { defineComponent, h } = await import('vue')
    return {
      default: defineComponent({
        name,
        inheritAttrs: false,
        setup(_, { expose }) {
          expose(exposed?.() ?? {})
          return () => h('div', { class: `stub-${name}` })
        },
      }),
    }
  },
}))
vi.mock('./components/FilterOrdersView.vue', stub('FilterOrdersView', () => ({ getForm: () => ({ ...fake.filter }) })))
vi.mock('./transfer/AddModal.vue', stub('AddModal', () => ({ add: vi.fn() })))
vi.mock('vue-router', () => ({ useRouter: () => fake.router, useRoute: () => ({ path: '/', query: {}, params: {} }) }))
vi.mock('@/api/finTransfer', () => ({ listTransfer: vi.fn(), deleteTransfer: vi.fn() }))
vi.mock('@/api/dailyacc', () => ({ listIncpay: vi.fn(), deleteIncpay: vi.fn() }))

const row = (id, extra) => ({ _id: id, orders_no: `NO-${id}`, orders_date: 1700000000000, state: 0, create_uid: 'u-me', ...extra })
const PAGES = [
  {
    name: 'transfer',
    page: TransferIndex,
    list: listTransfer,
    remove: deleteTransfer,
    detail: (id) => ({ path: `/finance/transfer/detail/${id}`, query: { t: expect.any(Number) } }),
    rows: [row('r1', { actual_money: 30000, fee_money: 500 }), row('r2', { create_uid: 'u-other' }), row('r3', { preset: true })],
    money: '300.00',
  },
  {
    name: 'daily income and expense',
    page: IncpayIndex,
    list: listIncpay,
    remove: deleteIncpay,
    detail: (id) => ({ path: `/finance/dailyIncpay/detail/${id}`, query: { t: expect.any(Number), type: 'income' } }),
    rows: [row('r1', { payment_money: 30000 }), row('r2', { create_uid: 'u-other' }), row('r3', { preset: true })],
    money: '300.00',
  },
]

let wrapper
let asked
beforeEach(() => {
  setActivePinia(createPinia())
  const user = useUserStore()
  user.userInfo = { ...user.userInfo, _id: 'u-me' }
  user.companyInfo = { _id: 'c1', name: '公司', role: 'member', permissions: [] }
  fake.router.push = vi.fn()
  asked = quietFeedback()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function open(page, list, rows) {
  list.mockResolvedValue({ data: { data: rows, total: rows.length } })
  wrapper = mount(page, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}
const rowOf = (no) => wrapper.findAll('.arco-table-tr').find((tr) => tr.text().includes(no))
const linkIn = (tr, text) => tr.findAll('.arco-link').find((link) => link.text() === text)

describe.each(PAGES)('the $name list', ({ page, list, remove, detail, rows, money }) => {
  it('opens a record from its number or 详细', async () => {
    await open(page, list, rows)
    expect(rowOf('NO-r1').text()).toContain(money)
    await rowOf('NO-r1').find('.arco-link').trigger('click')
    await linkIn(rowOf('NO-r2'), '详细').trigger('click')
    expect(fake.router.push.mock.calls).toEqual([[detail('r1')], [detail('r2')]])
  })

  it('offers 作废 by the record rule, asks, voids and reloads from the first page', async () => {
    await open(page, list, rows)
    // The maker may void a pending record; someone else's needs a delete right; a system record never.
    expect(['NO-r1', 'NO-r2', 'NO-r3'].map((no) => linkIn(rowOf(no), '作废').classes('arco-link-disabled'))).toEqual([false, true, true])

    remove.mockRejectedValueOnce(new Error('refused')).mockResolvedValueOnce({})
    await linkIn(rowOf('NO-r1'), '作废').trigger('click')
    expect(asked.options).toMatchObject({ title: '提示', content: '确定作废该单据吗?' })
    await asked.options.onOk()
    await flushPromises()
    expect(remove).toHaveBeenLastCalledWith('r1')
    expect(list).toHaveBeenCalledTimes(1)
    expect(Message.success).not.toHaveBeenCalled()

    await linkIn(rowOf('NO-r1'), '作废').trigger('click')
    await asked.options.onOk()
    await flushPromises()
    expect(Message.success).toHaveBeenCalledWith('单据已作废')
    expect(list).toHaveBeenCalledTimes(2)
    expect(list.mock.calls[1][0]).toMatchObject({ pageNo: 1, pageSize: 10 })
  })
})

describe('what the lists ask for', () => {
  it('transfers: the keyword and the period (the last 90 days at first)', async () => {
    await open(TransferIndex, listTransfer, [])
    const [first] = listTransfer.mock.calls[0]
    expect(first).toEqual({ pageNo: 1, pageSize: 10, keyword: '', startDay: expect.any(Number), endDay: expect.any(Number) })
    expect(Math.round((first.endDay - first.startDay) / 86400000)).toBe(91)
    await wrapper.find('input[placeholder="输入关键字搜索"]').setValue('房租')
    await wrapper.findAll('button').find((b) => b.text() === '搜索').trigger('click')
    await flushPromises()
    expect(listTransfer.mock.calls[1][0]).toMatchObject({ pageNo: 1, keyword: '房租' })
  })

  it('income and expense: the filter with the tab, and 新增 by the tab', async () => {
    await open(IncpayIndex, listIncpay, [])
    expect(listIncpay.mock.calls[0][0]).toEqual({ pageNo: 1, pageSize: 10, ...fake.filter, type: 'income' })
    wrapper.findComponent({ name: 'Tabs' }).vm.$emit('change', 'expense')
    await flushPromises()
    expect(listIncpay.mock.calls[1][0]).toEqual({ pageNo: 1, pageSize: 10, ...fake.filter, type: 'expense' })
    expect(wrapper.text()).toContain('新增支出')
  })
})
