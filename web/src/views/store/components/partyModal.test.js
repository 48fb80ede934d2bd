// The customer and supplier dialogs are one party dialog: each adds and edits its own record
// through its own actions, with its own texts.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { confirm, field, modal, mountDialog, setUpDialogs, type } from '../../../../tests/helpers/dialogs'
import { saveStore } from '@/api/store'
import { saveSupplier } from '@/api/supplier'
import AddStoreModal from './AddStoreModal.vue'
import AddSupplierModal from '../../supplier/components/AddModal.vue'

vi.mock('@/api/store', () => ({ getStore: vi.fn(), saveStore: vi.fn(async () => ({ data: 's9' })) }))
vi.mock('@/api/supplier', () => ({ getSupplier: vi.fn(), saveSupplier: vi.fn(async () => ({ data: 'p9' })) }))
// The member picker has a suite of its own.
vi.mock('./MemberSelect.vue', () => ({ default: { name: 'MemberSelect', render: () => null } }))

setUpDialogs()

describe.each([
  { dialog: AddStoreModal, noun: '客户', prompt: '请输入客户名称', save: saveStore, photos: '门头照片' },
  { dialog: AddSupplierModal, noun: '供应商', prompt: '请输入供应商名称', save: saveSupplier, photos: '图片' },
])('the $noun dialog', ({ dialog, noun, prompt, save, photos }) => {
  it('adds a record through its own action', async () => {
    const wrapper = mountDialog(dialog)
    wrapper.vm.add()
    await flushPromises()
    expect(modal().querySelector('.arco-modal-title').textContent).toContain(`新建${noun}`)
    expect(modal().textContent).toContain(photos)
    await type(prompt, '甲商行')
    await confirm()
    expect(save).toHaveBeenCalledWith('', expect.objectContaining({ name: '甲商行', state: 1 }))
    expect(wrapper.emitted('save-success')).toHaveLength(1)
  })

  it('edits the row it is given', async () => {
    const wrapper = mountDialog(dialog)
    await wrapper.vm.edit('r1', { _id: 'r1', name: '乙商行', state: 1 })
    await flushPromises()
    expect(modal().querySelector('.arco-modal-title').textContent).toContain(`编辑${noun}`)
    expect(field(prompt).value).toBe('乙商行')
  })
})
