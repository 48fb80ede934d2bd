import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Cascader } from '@arco-design/web-vue'
import { createPinia, setActivePinia } from 'pinia'

vi.mock('@/api/region', () => ({ getRegions: vi.fn() }))
const { getRegions } = await import('@/api/region')
const { default: QzRegionSelecter } = await import('./index.vue')

const REGIONS = {
  '': [{ code: '330000', name: '浙江省', type: 0, parent_code: '' }],
  330000: [{ code: '330100', name: '杭州市', type: 1, parent_code: '330000' }],
  330100: [{ code: '330110', name: '余杭区', type: 2, parent_code: '330100' }],
}

// Each request answers only when the test lets it, so answers can come back out of order.
let pending
async function answer(requests) {
  for (const { parentCode, resolve } of requests) resolve({ data: REGIONS[parentCode] ?? [] })
  pending = pending.filter((request) => !requests.includes(request))
  await flushPromises()
}

let wrapper
const names = (nodes) => nodes.flatMap((node) => [node.name, ...names(node.children ?? [])])

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  pending = []
  getRegions.mockImplementation(
    (parentCode) => new Promise((resolve) => pending.push({ parentCode, resolve })),
  )
  wrapper = mount(QzRegionSelecter, { props: { modelValue: undefined }, global: { plugins: [ArcoVue] } })
})
afterEach(() => wrapper.unmount())

describe('region picker', () => {
  it('fills its options from the latest value set from outside, whatever order the regions come back in', async () => {
    await wrapper.setProps({ modelValue: '330000' })
    const earlier = [...pending]
    await wrapper.setProps({ modelValue: '330110' })
    await answer(pending.slice(earlier.length))
    await answer(earlier)
    expect(names(wrapper.vm.options)).toEqual(['浙江省', '杭州市', '余杭区'])
  })

  it('keeps the options of a value picked in the cascader, and drops a load that was under way', async () => {
    await wrapper.setProps({ modelValue: '330110' })
    const before = wrapper.vm.options
    const requested = getRegions.mock.calls.length
    wrapper.findComponent(Cascader).vm.$emit('update:modelValue', '330000')
    await wrapper.setProps({ modelValue: '330000' })
    await answer(pending)
    expect(wrapper.emitted('update:modelValue')).toEqual([['330000']])
    expect(wrapper.vm.options).toBe(before)
    expect(getRegions).toHaveBeenCalledTimes(requested)
  })
})
