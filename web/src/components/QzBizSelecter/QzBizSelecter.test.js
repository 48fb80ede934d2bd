import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Select } from '@arco-design/web-vue'
import { createPinia, setActivePinia } from 'pinia'
import { useUserStore } from '@/stores/user'

vi.mock('@/api/store', () => ({ listStore: vi.fn() }))
vi.mock('@/api/supplier', () => ({ listSupplier: vi.fn() }))
vi.mock('@/api/member', () => ({ listMember: vi.fn() }))
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))

const { listStore } = await import('@/api/store')
const { listSupplier } = await import('@/api/supplier')
const { default: QzBizSelecter } = await import('./index.vue')

let wrapper
const mountPicker = (props) => {
  wrapper = mount(QzBizSelecter, { props, global: { plugins: [ArcoVue] } })
  return flushPromises()
}
const selects = () => wrapper.findAllComponents(Select)

beforeEach(() => {
  vi.clearAllMocks()
  listStore.mockResolvedValue({ data: { data: [{ _id: 's1', name: '客户甲', sale_grade: 1 }], total: 1 } })
  listSupplier.mockResolvedValue({ data: { data: [{ _id: 'p1', name: '供应商乙' }], total: 1 } })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('business-party picker', () => {
  it('looks a value set from outside up by id and reports its name', async () => {
    await mountPicker({ modelValue: 's1', type: 1 })
    expect(listStore).toHaveBeenCalledTimes(1)
    expect(listStore).toHaveBeenCalledWith({ keyword: '', pageSize: 20, simple: true, state: 1, ids: ['s1'] })
    expect(wrapper.emitted('update:name')).toEqual([['客户甲']])
    expect(wrapper.emitted('change-name')).toEqual([['客户甲']])
  })

  it('reports a pick as change, change-name, change-type with the whole row', async () => {
    await mountPicker({ type: 2 })
    await wrapper.vm.search('供', false)
    expect(listSupplier).toHaveBeenCalledWith({ keyword: '供', pageSize: 20, simple: true, state: 1 })
    selects()[0].vm.$emit('update:modelValue', 'p1')
    await flushPromises()
    expect(wrapper.emitted('change')[0]).toEqual(['p1', expect.objectContaining({ _id: 'p1', name: '供应商乙' })])
    expect(wrapper.emitted('change-name')).toEqual([['供应商乙']])
    expect(wrapper.emitted('change-type')).toEqual([[2]])
    // The pick does not trigger the outside-value lookup.
    await wrapper.setProps({ modelValue: 'p1' })
    await flushPromises()
    expect(listSupplier).toHaveBeenCalledTimes(1)
  })

  it('switching the type clears the value and name and reports one empty change', async () => {
    await mountPicker({ modelValue: 's1', type: 1, name: '客户甲', showType: true })
    selects()[0].vm.$emit('update:modelValue', 2)
    await flushPromises()
    expect(wrapper.emitted('update:type')).toEqual([[2]])
    expect(wrapper.emitted('update:modelValue').at(-1)).toEqual([''])
    expect(wrapper.emitted('update:name').at(-1)).toEqual([''])
    expect(wrapper.emitted('change')).toEqual([['', {}]])
    expect(wrapper.emitted('change-type')).toEqual([[2]])
  })

  it('names the placeholder after the type', async () => {
    await mountPicker({ type: 3 })
    expect(wrapper.vm.$el.textContent + wrapper.html()).toContain('请选择成员')
  })

  // The customers a member does not see are left out by the back end: the list says so, and only
  // where the member's rights are why.
  it.each([
    ['a clerk of their own customers', 1, [], [], '暂无可选客户：未授予“查看他人客户”权限，只能选择自己的客户'],
    ['a clerk who sees every customer', 1, ['query-store-all'], [], ''],
    ['a clerk of their own customers who has some', 1, [], [{ _id: 's1', name: '客户甲' }], ''],
    ['a clerk choosing a supplier', 2, [], [], ''],
  ])('an empty list for %s says why: %j', async (_, type, permissions, rows, note) => {
    setActivePinia(createPinia())
    useUserStore().companyInfo = { _id: 'c1', role: 'user', permissions }
    listStore.mockResolvedValue({ data: { data: rows, total: rows.length } })
    listSupplier.mockResolvedValue({ data: { data: [], total: 0 } })
    wrapper = mount(QzBizSelecter, { props: { type }, global: { plugins: [ArcoVue] }, attachTo: document.body })
    // Opening the list searches it.
    await wrapper.find('.biz-selecter__value').trigger('click')
    await flushPromises()
    expect((type === 1 ? listStore : listSupplier).mock.calls.length).toBe(1)
    expect(document.querySelector('.gi_picker_note')?.textContent ?? '').toBe(note)
  })
})
