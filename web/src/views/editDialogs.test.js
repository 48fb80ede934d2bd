// The add and edit dialogs of departments, warehouses, accounts, income/expense subjects and
// members, as a user meets them: each opens with its title, refuses a form its rules reject,
// saves through its own action what its record needs, says "保存成功" and closes.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { Message } from '@arco-design/web-vue'
import { confirm, field, isOpen, modal, mountDialog, setUpDialogs, type } from '../../tests/helpers/dialogs'
import { getDept, saveDept } from '@/api/dept'
import { saveWarehouse } from '@/api/warehouse'
import { saveAccount } from '@/api/account'
import { saveSubject } from '@/api/subject'
import { saveMember } from '@/api/member'
import AddDeptModal from './system/dept/AddDeptModal.vue'
import WarehouseModal from './stock/warehouse/WarehouseModal.vue'
import AccountModal from './finance/account/AddModal.vue'
import SubjectModal from './finance/dailyIncpay/subject/AddModal.vue'
import AddUserModal from './system/member/AddUserModal.vue'

vi.mock('@/api/dept', () => ({
  listDept: vi.fn(async () => ({ data: [{ _id: 'd1', name: '销售部', state: 1, children: [] }] })),
  getDept: vi.fn(),
  saveDept: vi.fn(async () => ({})),
}))
vi.mock('@/api/warehouse', () => ({
  listWarehouse: vi.fn(async () => ({ data: [{ _id: 'w1', name: '一号仓库' }] })),
  saveWarehouse: vi.fn(async () => ({})),
}))
vi.mock('@/api/account', () => ({ getAccount: vi.fn(), saveAccount: vi.fn(async () => ({})) }))
vi.mock('@/api/member', () => ({ getMember: vi.fn(), saveMember: vi.fn(async () => ({})) }))
vi.mock('@/api/role', () => ({ listRole: vi.fn(async () => ({ data: { data: [{ _id: 'r1', name: '销售员', state: 1 }], total: 1 } })) }))
vi.mock('@/api/subject', () => ({ listSubject: vi.fn(async () => ({ data: [] })), saveSubject: vi.fn(async () => ({})) }))

let wrapper
setUpDialogs()

async function open(dialog, how) {
  wrapper = mountDialog(dialog)
  await how(wrapper.vm)
  await flushPromises()
}

describe.each([
  {
    noun: '部门',
    dialog: AddDeptModal,
    fill: { 请输入部门名称: '华东销售部' },
    tooShort: { 请输入部门名称: '华东', error: '长度在 3 - 10个字符' },
    // A child department is added under the parent it was opened on.
    add: (vm) => vm.add('d1'),
    saved: () => expect(saveDept).toHaveBeenCalledWith({ parent_id: 'd1', name: '华东销售部', sort: 0, state: 1, remark: '' }, ''),
  },
  {
    noun: '仓库',
    dialog: WarehouseModal,
    fill: { 请输入仓库名称: '一号仓库' },
    tooShort: { 请输入仓库名称: '', error: '请输入仓库名称' },
    add: (vm) => vm.add(),
    saved: () => expect(saveWarehouse).toHaveBeenCalledWith('', { name: '一号仓库', code: '', remark: '', state: 1 }),
  },
  {
    noun: '账户',
    dialog: AccountModal,
    fill: { 请填写账户名称: '工商银行', 请填写账户期初余额: '12.5' },
    tooShort: { 请填写账户名称: '工行', error: '长度在 3 - 10个字符' },
    add: (vm) => vm.add(),
    // The opening balance typed in yuan goes out in fen.
    saved: () => expect(saveAccount).toHaveBeenCalledWith('', expect.objectContaining({ name: '工商银行', begin_balance: 1250, state: 1 })),
  },
  {
    noun: '成员',
    dialog: AddUserModal,
    fill: { 请输入成员名称: '张三', 请输入手机号码: '13800138000', 请输入员工职务: '店长' },
    tooShort: { 请输入手机号码: '1380013', error: '手机号格式不正确' },
    add: (vm) => vm.add(),
    // A new member may see every price and every warehouse until told otherwise.
    saved: () =>
      expect(saveMember).toHaveBeenCalledWith(
        expect.objectContaining({ name: '张三', telephone: '13800138000', position: '店长', gender: 1, permissions: ['all-price', 'all-wh'] }),
        '',
      ),
  },
  {
    noun: '科目',
    dialog: SubjectModal,
    fill: { 请输入科目名称: '房租', 请输入科目代码: '5601' },
    tooShort: { 请输入科目名称: '房', error: '长度在 2 - 10个字符' },
    add: (vm) => vm.add('s1'),
    saved: () =>
      expect(saveSubject).toHaveBeenCalledWith(expect.objectContaining({ pid: 's1', name: '房租', code: '5601', direction: 'credit', type: 'incomepay' }), ''),
  },
])('the $noun dialog', ({ noun, dialog, fill, tooShort, add, saved }) => {
  it('refuses a form its rules reject, then saves, says so and closes', async () => {
    await open(dialog, add)
    expect(modal().querySelector('.arco-modal-title').textContent).toContain(`新增${noun}`)

    for (const [placeholder, value] of Object.entries(fill)) await type(placeholder, value)
    const [[placeholder, bad]] = Object.entries(tooShort)
    const good = fill[placeholder]
    await type(placeholder, bad)
    await confirm()
    expect(modal().textContent).toContain(tooShort.error)
    expect(isOpen()).toBe(true)
    expect(Message.success).not.toHaveBeenCalled()

    await type(placeholder, good)
    await confirm()
    saved()
    expect(Message.success).toHaveBeenCalledWith('保存成功')
    expect(wrapper.emitted('save-success')).toHaveLength(1)
    expect(isOpen()).toBe(false)
  })
})

describe('editing', () => {
  it('fills the dialog from the record, and saves under its id', async () => {
    await open(WarehouseModal, (vm) => vm.edit('w1', { _id: 'w1', name: '二号仓库', code: 'W2', remark: '冷库', state: 0 }))
    expect(modal().querySelector('.arco-modal-title').textContent).toContain('编辑仓库')
    expect(field('请输入仓库名称').value).toBe('二号仓库')
    await confirm()
    expect(saveWarehouse).toHaveBeenCalledWith('w1', { name: '二号仓库', code: 'W2', remark: '冷库', state: 0 })
  })

  it('fetches a department it was not given, and saves it under its id', async () => {
    getDept.mockResolvedValueOnce({ data: { _id: 'd1', name: '销售部', parent_id: '', sort: 2, state: 1 } })
    await open(AddDeptModal, (vm) => vm.edit('d1'))
    expect(getDept).toHaveBeenCalledWith('d1')
    expect(field('请输入部门名称').value).toBe('销售部')
    await confirm()
    expect(saveDept).toHaveBeenCalledWith({ parent_id: '', name: '销售部', sort: 2, state: 1, remark: '' }, 'd1')
  })
})

describe('the rights of a member', () => {
  const box = (group, name) =>
    [...modal().querySelectorAll('.arco-form-item')]
      .find((item) => item.querySelector('.arco-form-item-label')?.textContent.includes(group))
      .querySelector(`input[value="${name}"]`)

  it('offers each price and warehouse only while the right to all of them is not ticked', async () => {
    await open(AddUserModal, (vm) => vm.edit('m1', { name: '李四', telephone: '13900139000', permissions: ['all-price', 'wh-w1'] }))
    expect([box('价格权限', 'price').disabled, box('仓库权限', 'wh-w1').disabled]).toEqual([true, false])
    expect([box('价格权限', 'all-price').checked, box('仓库权限', 'all-wh').checked, box('仓库权限', 'wh-w1').checked]).toEqual([true, false, true])
    await confirm()
    expect(saveMember).toHaveBeenCalledWith(expect.objectContaining({ name: '李四', permissions: ['all-price', 'wh-w1'] }), 'm1')
  })
})
