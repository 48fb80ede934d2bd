// The sender address and waybill template pickers: each reads its own records in use, labels them
// its own way, prompts with its own text and hands a pick over with its record.
import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Select } from '@arco-design/web-vue'
import { listAddress, listTemplate } from '@/api/deliver'
import QzDeliverSelecter from './index.vue'

const push = vi.fn()
vi.mock('vue-router', () => ({ useRouter: () => ({ push }) }))
vi.mock('@/api/deliver', () => ({
  listAddress: vi.fn(async () => ({ data: { data: [{ _id: 'a1', contact: '王五', mobile: '13800138000', addressfull: '上海市浦东新区一号' }] } })),
  listTemplate: vi.fn(async () => ({ data: [{ _id: 't1', name: '顺丰标准' }] })),
}))

let wrapper
afterEach(() => {
  wrapper?.unmount()
  vi.clearAllMocks()
})

describe.each([
  {
    kind: 'address',
    action: listAddress,
    query: { keyword: '', pageSize: 50, simple: true, state: 1 },
    id: 'a1',
    label: '王五 - 138****8000 - 上海市浦东新区一号',
    prompt: '请选择发货地址',
    addPath: '/deliver/address/index',
  },
  { kind: 'waybill', action: listTemplate, query: { keyword: '', pageSize: 50, state: 1 }, id: 't1', label: '顺丰标准', prompt: '请选择快递模板', addPath: '/deliver/template/index' },
])('the $kind picker', ({ kind, action, query, id, label, prompt, addPath }) => {
  it('shows the label of the value it holds, and hands a pick over with its record', async () => {
    wrapper = mount(QzDeliverSelecter, { props: { kind, modelValue: id }, global: { plugins: [ArcoVue] } })
    await flushPromises()
    expect(action).toHaveBeenCalledWith(query)
    const select = wrapper.findComponent(Select)
    expect(select.props('placeholder')).toBe(prompt)
    expect(select.props('options').map((option) => option.label)).toEqual([label])

    select.vm.$emit('update:modelValue', id)
    expect(wrapper.emitted('change')).toEqual([[id, expect.objectContaining({ _id: id })]])
  })

  it('takes a prompt of the caller’s, and leads to the page that adds one', async () => {
    wrapper = mount(QzDeliverSelecter, { props: { kind, placeholder: '请选择默认' }, global: { plugins: [ArcoVue] } })
    expect(wrapper.findComponent(Select).props('placeholder')).toBe('请选择默认')
    expect(action).not.toHaveBeenCalled()
    wrapper.findComponent(Select).vm.$emit('popup-visible-change', true)
    await flushPromises()
    expect(action).toHaveBeenCalledTimes(1)
    expect(wrapper.findComponent({ name: 'QzListSelecter' }).props('addPath')).toBe(addPath)
  })
})
