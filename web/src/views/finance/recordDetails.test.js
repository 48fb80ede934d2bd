// The account transfer and income/expense detail pages: the record's figures, a failed read with
// its retry, approving (then reading again) and voiding after asking (then the tab closes), each
// offered by the record rule.
import '../../../tests/helpers/arcoDom'
import { quietFeedback } from '../../../tests/helpers/quietFeedback'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { approveTransfer, deleteTransfer, getTransfer } from '@/api/finTransfer'
import { approveIncpay, deleteIncpay, getIncpay } from '@/api/dailyacc'
import TransferDetail from './transfer/detail.vue'
import IncpayDetail from './dailyIncpay/detail.vue'

const fake = vi.hoisted(() => ({ nav: { route: { params: { id: 'r1' }, query: {} }, closeCurrent: null } }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => fake.nav }))
vi.mock('@/components/SettleOrdersTable/index.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return { default: defineComponent({ name: 'SettleOrdersTable', props: { total: null }, setup: () => () => h('div', { class: 'stub-settle-orders' }) }) }
})
vi.mock('@/api/finTransfer', () => ({ getTransfer: vi.fn(), approveTransfer: vi.fn(), deleteTransfer: vi.fn() }))
vi.mock('@/api/dailyacc', () => ({ getIncpay: vi.fn(), approveIncpay: vi.fn(), deleteIncpay: vi.fn() }))

const base = { _id: 'r1', orders_no: 'NO-1', orders_date: 1700000000000, state: 0, create_uid: 'u-me', create_uname: '张会计', remark: '' }
const PAGES = [
  {
    name: 'transfer',
    page: TransferDetail,
    api: { read: getTransfer, approve: approveTransfer, remove: deleteTransfer },
    record: { ...base, account_name: '现金', rec_account_name: '微 信', actual_money: 30000, fee_money: 500, fee_paytype: 0, vouchers: ['/v.png'] },
    shows: ['转账单', '单号：NO-1 账户：现金->微 信', '业务类型:账户转账', '转账金额:300.00', '手续费:5.00，手续费支出方: 现金', '转账凭证:'],
  },
  {
    name: 'daily expense',
    page: IncpayDetail,
    api: { read: getIncpay, approve: approveIncpay, remove: deleteIncpay },
    record: { ...base, settle_type: 50, biz_name: '房东', payment_money: 2000, subject_name: '房租', account_name: '微 信' },
    shows: ['日常支出', '单号：NO-1', '收款方：房东', '业务类型:日常支出', '付款金额:20.00', '帐目类型:房租', '所属账户:微 信'],
  },
]

let wrapper
let asked
beforeEach(() => {
  setActivePinia(createPinia())
  const user = useUserStore()
  user.userInfo = { ...user.userInfo, _id: 'u-me' }
  user.companyInfo = { _id: 'c1', name: '公司', role: 'member', permissions: ['approve-orders-all'] }
  fake.nav.closeCurrent = vi.fn()
  asked = quietFeedback()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function open(page) {
  wrapper = mount(page, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}
// Labels and values stand in separate cells: compare without white space.
const flat = (value) => value.replace(/\s+/g, '')
const text = () => flat(wrapper.text())
const button = (label) => wrapper.findAll('button').find((b) => b.text() === label)

describe.each(PAGES)('the $name detail page', ({ page, api, record, shows }) => {
  it('shows the record, and after a failed read offers 重试', async () => {
    api.read.mockRejectedValueOnce(new Error('down')).mockResolvedValue({ data: record })
    await open(page)
    expect(text()).toContain('加载失败')
    await button('重试').trigger('click')
    await flushPromises()
    expect(api.read.mock.calls).toEqual([['r1'], ['r1']])
    for (const shown of shows) expect(text()).toContain(flat(shown))
    expect(button('打印').attributes('disabled')).toBeDefined()
  })

  it('approves and reads again; voids after asking and closes the tab', async () => {
    api.read.mockResolvedValueOnce({ data: record }).mockResolvedValue({ data: { ...record, state: 1 } })
    api.approve.mockResolvedValue({})
    api.remove.mockResolvedValue({})
    await open(page)
    await button('审核通过').trigger('click')
    await flushPromises()
    expect(api.approve).toHaveBeenCalledWith('r1')
    expect(Message.success).toHaveBeenCalledWith('已审核通过')
    expect(api.read).toHaveBeenCalledTimes(2)
    expect(button('审核通过')).toBeUndefined()

    await button('作废').trigger('click')
    expect(asked.options).toMatchObject({ title: '提示', content: '您确定要作废该单据吗?' })
    await asked.options.onOk()
    await flushPromises()
    expect(api.remove).toHaveBeenCalledWith('r1')
    expect(Message.success).toHaveBeenCalledWith('单据已作废')
    expect(fake.nav.closeCurrent).toHaveBeenCalled()
  })

  it('offers neither to someone without the rights for a record of another maker', async () => {
    useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'member', permissions: [] }
    api.read.mockResolvedValue({ data: { ...record, create_uid: 'u-other' } })
    await open(page)
    expect([button('审核通过'), button('作废')]).toEqual([undefined, undefined])
  })
})

describe('the transfer detail page', () => {
  it('totals its account records as the amount transferred', async () => {
    getTransfer.mockResolvedValue({ data: { ...PAGES[0].record, state: 1, settle_orders_ids: ['SZ1', 'SZ2'] } })
    await open(TransferDetail)
    expect(wrapper.findComponent({ name: 'SettleOrdersTable' }).props('total')).toBe(30000)
  })
})
