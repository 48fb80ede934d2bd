// The menu page: its tree (leaves without a "+", filters keeping the way down to a match) and its
// dialog, which checks an entry by its type and simulates the save without sending anything.
import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { getMenuDetail, getMenuList } from '@/api/menu'
import AddMenuModal from './AddMenuModal.vue'
import MenuPage from './index.vue'
import { filterMenus, parentChoices } from './menuTree'

vi.mock('@/api/menu', () => ({ getMenuList: vi.fn(), getMenuDetail: vi.fn() }))

const page = (id, title, extra = {}) => ({ id, parentId: 'System', type: 2, title, path: `/system/${id}`, status: 1, children: [], ...extra })
const TREE = [
  {
    id: 'System',
    parentId: '',
    type: 1,
    title: '系统',
    path: '/system',
    status: 1,
    children: [page('user', '成员管理'), page('role', '角色管理', { children: [{ id: 'role-add', parentId: 'role', type: 3, title: '新增', status: 0, children: [] }] })],
  },
  { id: 'Docs', parentId: '', type: 2, title: '帮助', path: 'https://example.com/help', status: 1, children: [] },
]

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  getMenuList.mockResolvedValue({ data: TREE })
  vi.spyOn(Message, 'success').mockImplementation(() => {})
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('menu tree', () => {
  it('keeps no children on a leaf, so it offers nothing to open', () => {
    const [system, docs] = filterMenus(TREE)
    expect(docs).not.toHaveProperty('children')
    expect(system.children[0]).not.toHaveProperty('children')
    expect(system.children[1].children).toHaveLength(1)
  })

  it.each([
    [{ title: '角色' }, ['系统', '角色管理']],
    [{ status: 0 }, ['系统', '角色管理', '新增']],
    [{ title: '没有' }, []],
  ])('filtering by %j keeps the way down to each match', (filter, titles) => {
    const flat = (entries) => (entries ?? []).flatMap((entry) => [entry.title, ...flat(entry.children)])
    expect(flat(filterMenus(TREE, filter))).toEqual(titles)
  })

  it('offers directories and menu pages as parents, never buttons', () => {
    expect(parentChoices(TREE)).toEqual([
      { id: 'System', title: '系统', children: [{ id: 'user', title: '成员管理' }, { id: 'role', title: '角色管理' }] },
      { id: 'Docs', title: '帮助' },
    ])
  })

  it('the page shows the leaves without "+" and is collapsed at first', async () => {
    wrapper = mount(MenuPage, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
    await flushPromises()
    const rows = wrapper.findAll('tbody .arco-table-tr')
    expect(rows.map((row) => row.find('.arco-table-td').text())).toEqual(['系统', '帮助'])
    expect(rows.map((row) => row.find('.arco-table-expand-btn').exists())).toEqual([true, false])
  })
})

describe('menu dialog', () => {
  const modal = () => wrapper.findComponent({ name: 'Modal' })
  const errors = () => [...document.querySelectorAll('.arco-form-item-message')].map((node) => node.textContent.trim()).filter(Boolean)
  const labels = () => [...document.querySelectorAll('.add-menu-modal .arco-form-item-label')].map((node) => node.textContent.trim())
  const confirm = () => modal().props('onBeforeOk')()

  async function open(action, ...args) {
    wrapper = mount(AddMenuModal, { props: { menus: TREE }, global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
    await wrapper.vm[action](...args)
    await flushPromises()
  }
  async function chooseType(name) {
    const radio = [...document.querySelectorAll('.add-menu-modal .arco-radio-button')].find((node) => node.textContent.trim() === name)
    radio.querySelector('input').click()
    await flushPromises()
  }

  it('asks a directory for its title and path, a button for its parent, title and permission', async () => {
    await open('add')
    expect(modal().props('title')).toBe('新增菜单')
    expect(await confirm()).toBe(false)
    expect(errors()).toEqual(['请输入菜单标题', '请输入路由路径'])

    // Another type clears what the last one's rules said, and asks its own.
    await chooseType('按钮')
    expect(errors()).toEqual([])
    expect(labels()).toEqual(['菜单类型', '上级菜单', '菜单标题', '权限标识', '菜单排序'])
    expect(await confirm()).toBe(false)
    expect(errors()).toEqual(['请选择上级菜单', '请输入菜单标题', '请输入权限标识'])
  })

  it('shows a menu page its component path between @/views/ and .vue, and a directory 总是显示 instead of 页签显示', async () => {
    await open('add')
    expect(labels()).toContain('总是显示')
    expect(labels()).not.toContain('组件路径')
    await chooseType('菜单')
    expect(labels()).toContain('页签显示')
    const component = [...document.querySelectorAll('.add-menu-modal .arco-form-item')].find((item) => item.textContent.includes('组件路径'))
    expect(component.textContent).toContain('@/views/')
    expect(component.textContent).toContain('.vue')
  })

  it('saves nothing: it waits, says the save was simulated and closes', async () => {
    vi.useFakeTimers()
    await open('add')
    wrapper.vm.$.setupState.form.title = '报表'
    wrapper.vm.$.setupState.form.path = '/report'
    let done
    confirm().then((result) => (done = result))
    await vi.advanceTimersByTimeAsync(250)
    expect(done).toBeUndefined()
    await vi.advanceTimersByTimeAsync(100)
    expect(done).toBe(true)
    expect(Message.success).toHaveBeenCalledWith('模拟保存成功')
    expect(wrapper.emitted('save-success')).toHaveLength(1)
    expect(getMenuDetail).not.toHaveBeenCalled()
    expect(getMenuList).not.toHaveBeenCalled()
  })

  it('edits a stored entry with its type and parent fixed; an external path turns 是否外链 on and hides 重定向', async () => {
    getMenuDetail.mockResolvedValue({ data: { ...TREE[1], children: undefined } })
    await open('edit', 'Docs')
    expect(getMenuDetail).toHaveBeenCalledWith('Docs')
    expect(modal().props('title')).toBe('编辑菜单')
    expect(document.querySelector('.add-menu-modal .arco-radio-group-button').className).toContain('disabled')
    expect(wrapper.findComponent({ name: 'TreeSelect' }).props('disabled')).toBe(true)
    expect(labels()).not.toContain('重定向')
    const component = [...document.querySelectorAll('.add-menu-modal .arco-form-item')].find((item) => item.textContent.includes('组件路径'))
    expect(component.textContent).not.toContain('@/views/')
  })
})
