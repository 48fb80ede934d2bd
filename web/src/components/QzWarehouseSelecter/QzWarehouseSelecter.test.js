import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Select } from '@arco-design/web-vue'
import { createPinia, setActivePinia } from 'pinia'
import { useUserStore } from '@/stores/user'

vi.mock('@arco-design/web-vue', async (original) => ({ ...(await original()), Modal: { confirm: vi.fn() } }))
vi.mock('@/api/warehouse', () => ({ listWarehouse: vi.fn(), updateWarehouseLock: vi.fn() }))
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))

const { Modal } = await import('@arco-design/web-vue')
const { listWarehouse, updateWarehouseLock } = await import('@/api/warehouse')
const { useWarehouse } = await import('@/hooks/useWarehouse')
const { default: QzWarehouseSelecter } = await import('./index.vue')

const ROWS = [
  { _id: 'w1', name: '主仓', state: 1 },
  { _id: 'w2', name: '冷库', state: 2 },
]

let wrapper
async function mountPicker(props) {
  wrapper = mount(QzWarehouseSelecter, { props, global: { plugins: [ArcoVue] } })
  await useWarehouse().loadData()
  await flushPromises()
}
const pick = (value) => wrapper.findComponent(Select).vm.$emit('update:modelValue', value)
const labels = () => wrapper.vm.options.map((option) => option.label)

beforeEach(() => {
  vi.clearAllMocks()
  useWarehouse().clear()
  listWarehouse.mockResolvedValue({ data: ROWS })
})
afterEach(() => wrapper?.unmount())

describe('warehouse picker', () => {
  it('applies a pick at once outside lock mode, and marks locked warehouses', async () => {
    await mountPicker({})
    expect(labels()).toEqual(['主仓', '冷库（已锁定）'])
    pick('w1')
    expect(wrapper.emitted('update:modelValue')).toEqual([['w1']])
    expect(wrapper.emitted('update:name')).toEqual([['主仓']])
    expect(Modal.confirm).not.toHaveBeenCalled()
  })

  it('in lock mode asks first: cancelling leaves no warehouse chosen', async () => {
    await mountPicker({ lockMode: true })
    Modal.confirm.mockImplementation(({ onCancel }) => onCancel())
    pick('w1')
    expect(Modal.confirm.mock.calls[0][0].content).toBe('该仓库暂未锁定，锁定后才可以进行盘点')
    expect(updateWarehouseLock).not.toHaveBeenCalled()
    expect(wrapper.emitted('update:modelValue')).toEqual([[undefined]])
  })

  it('in lock mode locks on confirmation, then applies the pick and reloads the shared list', async () => {
    await mountPicker({ lockMode: true })
    let confirmed
    Modal.confirm.mockImplementation(({ onBeforeOk }) => (confirmed = onBeforeOk()))
    listWarehouse.mockResolvedValue({ data: [{ ...ROWS[0], state: 2 }, ROWS[1]] })
    pick('w1')
    expect(await confirmed).toBe(true)
    await flushPromises()
    expect(updateWarehouseLock).toHaveBeenCalledWith('w1', true)
    expect(wrapper.emitted('update:modelValue')).toEqual([['w1']])
    expect(labels()).toEqual(['主仓（已锁定）', '冷库（已锁定）'])
  })

  it('keeps the confirmation open and picks nothing when the lock is refused', async () => {
    await mountPicker({ lockMode: true })
    let confirmed
    Modal.confirm.mockImplementation(({ onBeforeOk }) => (confirmed = onBeforeOk()))
    updateWarehouseLock.mockRejectedValue(new Error('仓库已锁定'))
    pick('w1')
    expect(await confirmed).toBe(false)
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })

  it('picks a locked warehouse without asking', async () => {
    await mountPicker({ lockMode: true })
    pick('w2')
    expect(Modal.confirm).not.toHaveBeenCalled()
    expect(wrapper.emitted('update:name')).toEqual([['冷库']])
  })

  it.each([
    ['a member without warehouse rights is told why', ['wh-x'], '暂无可选仓库：只能选择授权给您的仓库，请联系管理员授权'],
    ['a member of every warehouse sees the plain empty list', ['all-wh'], ''],
  ])('an empty list: %s', async (_, permissions, note) => {
    setActivePinia(createPinia())
    useUserStore().companyInfo = { _id: 'c1', role: 'user', permissions }
    listWarehouse.mockResolvedValue({ data: [] })
    wrapper = mount(QzWarehouseSelecter, { global: { plugins: [ArcoVue] }, attachTo: document.body })
    await wrapper.find('.arco-select').trigger('click')
    await flushPromises()
    expect(listWarehouse).toHaveBeenCalledTimes(1)
    expect(document.querySelector('.gi_picker_note')?.textContent ?? '').toBe(note)
    wrapper.unmount()
    document.body.innerHTML = ''
  })
})
