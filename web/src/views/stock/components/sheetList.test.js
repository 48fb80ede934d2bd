// The transfer and stock-taking lists offer in a row's 更多 only the actions the row allows.
import '../../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import SheetList from './SheetList.vue'

vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))
vi.mock('@/views/stock/components/FilterOrdersView.vue', () => ({ default: { name: 'FilterOrdersView', render: () => null } }))

const ROWS = [
  { _id: 'a', orders_no: 'DB-new', state: 0 },
  { _id: 'b', orders_no: 'DB-approved', state: 1 },
  { _id: 'c', orders_no: 'DB-done', state: 9 },
]
// As for a clerk who may approve but void only what is still new.
const actions = {
  loading: { value: false },
  approvedOrdersVisible: (record) => record.state === 0,
  approvedOrders: vi.fn(),
  deleteOrdersVisible: (record) => record.state === 0,
}

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function menuOf(orderNo) {
  const row = wrapper.findAll('.arco-table-tr').find((tr) => tr.text().includes(orderNo))
  const more = row.findAll('.arco-link').find((link) => link.text().startsWith('更多'))
  if (!more) return null
  await more.trigger('mouseenter')
  await new Promise((resolve) => setTimeout(resolve, 200))
  await flushPromises()
  const open = [...document.body.querySelectorAll('.arco-dropdown')].at(-1)
  return [...open.querySelectorAll('.arco-dropdown-option')].map((option) => option.textContent.trim())
}

describe('sheet list row menu', () => {
  it.each([
    ['DB-new', ['审核通过', '作废']],
    ['DB-approved', null],
  ])('%s offers %j', async (orderNo, offered) => {
    const api = { listOrders: vi.fn(async () => ({ data: { data: ROWS, total: ROWS.length } })), deleteOrders: vi.fn() }
    wrapper = mount(SheetList, {
      props: { kind: 'transfer', title: '调拨单', api, actions, columns: [], statusOptions: [] },
      attachTo: document.body,
      global: { plugins: [ArcoVue, ArcoVueIcon] },
    })
    await flushPromises()
    expect(await menuOf(orderNo)).toEqual(offered)
  })
})
