import '../../../../tests/helpers/arcoDom'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Modal, Table } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

vi.mock('@arco-design/web-vue', async (original) => ({ ...(await original()), Message: { success: vi.fn(), error: vi.fn() } }))
vi.mock('@/api/role', () => ({ getRole: vi.fn(), saveRole: vi.fn() }))

const { getRole, saveRole } = await import('@/api/role')
const { default: PermModal } = await import('./PermModal.vue')

const roles = {
  a: { _id: 'a', name: '甲角色', permissions: ['stock-query'] },
  b: { _id: 'b', name: '乙角色', permissions: ['sales-orders-query', 'sales-refund-share'] },
}

async function mounted() {
  const wrapper = mount(PermModal, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  const open = async (id) => {
    await wrapper.vm.open({ _id: id, name: roles[id].name })
    await flushPromises()
  }
  const select = async (keys) => {
    wrapper.findComponent(Table).vm.$emit('selection-change', keys)
    await flushPromises()
  }
  const confirm = async () => {
    ;[...document.querySelectorAll('.arco-modal-footer button')].find((b) => b.textContent.includes('确定')).click()
    await flushPromises()
  }
  const visible = () => wrapper.findComponent(Modal).props('visible')
  return { open, select, confirm, visible }
}

describe('PermModal', () => {
  beforeEach(() => {
    vi.clearAllMocks()
    document.body.innerHTML = ''
    getRole.mockImplementation(async (id) => ({ data: roles[id] }))
  })

  it('starts every role with nothing selected, so a row left from another role strips nothing', async () => {
    const dialog = await mounted()
    await dialog.open('a')
    await dialog.select(['m-sales-create'])
    await dialog.open('b')
    await dialog.select([])
    saveRole.mockResolvedValue({ code: 0 })
    await dialog.confirm()
    expect(saveRole).toHaveBeenCalledWith({ permissions: ['sales-orders-query', 'sales-refund-share'] }, 'b')
  })

  it('closes only once the save went through', async () => {
    const dialog = await mounted()
    await dialog.open('a')
    await dialog.select(['m-stock-warning'])
    saveRole.mockRejectedValueOnce(new Error('busy'))
    await dialog.confirm()
    expect(dialog.visible()).toBe(true)
    saveRole.mockResolvedValueOnce({ code: 0 })
    await dialog.confirm()
    expect(saveRole).toHaveBeenLastCalledWith({ permissions: expect.arrayContaining(['stock-query', 'stock-warning']) }, 'a')
    expect(dialog.visible()).toBe(false)
  })
})
