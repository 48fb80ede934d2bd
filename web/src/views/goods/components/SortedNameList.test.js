import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Table } from '@arco-design/web-vue'
import { createPinia, setActivePinia } from 'pinia'

vi.mock('@arco-design/web-vue', async (original) => ({
  ...(await original()),
  Message: { success: vi.fn(), error: vi.fn(), warning: vi.fn(), clear: vi.fn() },
}))
vi.mock('vue-router', () => ({ useRoute: () => ({ query: {} }), useRouter: () => ({ push: vi.fn() }) }))

const { Message } = await import('@arco-design/web-vue')
const { default: SortedNameList } = await import('./SortedNameList.vue')

const ROWS = [
  { _id: 'a', name: '甲', sort: 0, state: 1 },
  { _id: 'b', name: '乙', sort: 0, state: 1 },
  { _id: 'c', name: '丙', sort: 0, state: 1 },
]

let wrapper
let actions
async function mountList() {
  actions = { list: vi.fn().mockResolvedValue({ data: ROWS }), get: vi.fn(), save: vi.fn(), remove: vi.fn(), sort: vi.fn() }
  wrapper = mount(SortedNameList, {
    props: { texts: { title: '商品品牌', nameRequired: '请输入品牌名称' }, actions, perms: { edit: 'x', delete: 'y' } },
    global: { plugins: [ArcoVue], directives: { hasPerm: {} } },
  })
  await flushPromises()
}
const drop = async (order) => {
  wrapper.findComponent(Table).vm.$emit('change', order.map((id) => ROWS.find((row) => row._id === id)), { type: 'drag' })
  await flushPromises()
}
const shown = () => wrapper.findComponent(Table).props('data').map((row) => [row._id, row.sort])

beforeEach(() => {
  setActivePinia(createPinia())
  vi.clearAllMocks()
})
afterEach(() => wrapper?.unmount())

describe('reordering a named list', () => {
  it('sends every id in the new order and shows sort 10, 11, 12 without reloading', async () => {
    await mountList()
    actions.sort.mockResolvedValue({ code: 0 })
    await drop(['c', 'a', 'b'])
    expect(actions.sort).toHaveBeenCalledWith(['c', 'a', 'b'])
    expect(shown()).toEqual([['c', 10], ['a', 11], ['b', 12]])
    expect(Message.success).toHaveBeenCalledWith('排序成功')
    expect(actions.list).toHaveBeenCalledTimes(1)
  })

  it('keeps the old order and sorts when the server refuses', async () => {
    await mountList()
    actions.sort.mockRejectedValue(new Error('refused'))
    await drop(['c', 'a', 'b'])
    expect(shown()).toEqual([['a', 0], ['b', 0], ['c', 0]])
    expect(Message.success).not.toHaveBeenCalled()
  })
})
