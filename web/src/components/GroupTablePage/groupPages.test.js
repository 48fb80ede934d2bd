// Goods categories, customer groups and customer tags are one tree page with one name dialog: each
// lists, adds and edits through its own actions and sends what its back end takes.
import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { listCategory, saveCategory } from '@/api/category'
import { listStoreCategory, saveStoreCategory } from '@/api/storeCategory'
import { listTag, saveTag } from '@/api/tag'
import GoodsCategorys from '@/views/goods/category/index.vue'
import StoreCategoryIndex from '@/views/store/category/index.vue'
import StoreTagsIndex from '@/views/store/tags/index.vue'

const TREE = [{ _id: 'n1', name: '饮料', sort: 1, remark: '说明', state: 1, create_time: 1, children: [{ _id: 'n2', pid: 'n1', name: '汽水', state: 1 }] }]
vi.mock('@/api/category', () => ({ listCategory: vi.fn(), getCategory: vi.fn(), saveCategory: vi.fn(), deleteCategory: vi.fn() }))
vi.mock('@/api/storeCategory', () => ({ listStoreCategory: vi.fn(), getStoreCategory: vi.fn(), saveStoreCategory: vi.fn(), deleteStoreCategory: vi.fn() }))
vi.mock('@/api/tag', () => ({ listTag: vi.fn(), getTag: vi.fn(), saveTag: vi.fn(), deleteTag: vi.fn() }))

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  vi.spyOn(Message, 'success').mockImplementation(() => {})
  for (const list of [listCategory, listStoreCategory, listTag]) list.mockResolvedValue({ data: TREE })
  for (const save of [saveCategory, saveStoreCategory, saveTag]) save.mockResolvedValue({ data: 'new' })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

const PAGES = [
  { page: GoodsCategorys, noun: '分类', heads: ['分类名称', '备注', '排序'], child: true, save: saveCategory, sent: { name: '果汁', pid: 'n1', sort: 0, state: 1, remark: '' } },
  { page: StoreCategoryIndex, noun: '分组', heads: ['分组名称', '排序', '备注'], child: false, save: saveStoreCategory, sent: { name: '果汁', pid: '', type: 'store' } },
  { page: StoreTagsIndex, noun: '标签', heads: ['标签名称', '排序', '备注'], child: false, save: saveTag, sent: { name: '果汁', pid: '', type: 'store' } },
]

describe.each(PAGES)('the $noun page', ({ page, noun, heads, child, save, sent }) => {
  it('lists the whole tree and adds through its own action', async () => {
    wrapper = mount(page, { attachTo: document.body, global: { plugins: [ArcoVue, ArcoVueIcon], directives: { hasPerm: {} } } })
    await flushPromises()
    expect(wrapper.findAll('th').map((th) => th.text()).filter(Boolean).slice(0, 3)).toEqual(heads)
    expect(wrapper.text()).toContain('汽水')
    const links = wrapper.findAll('tbody tr')[0].findAll('.arco-link').map((link) => link.text())
    expect(links.includes('子级')).toBe(child)

    // 子级 on 饮料 presets the parent where the page offers it; else 新增 at the top.
    if (child) await wrapper.findAll('tbody tr')[0].findAll('.arco-link').find((link) => link.text() === '子级').trigger('click')
    else await wrapper.findAll('button').find((b) => b.text() === `新增${noun}`).trigger('click')
    await flushPromises()
    const dialog = document.body.querySelector('.arco-modal')
    expect(dialog.querySelector('.arco-modal-title').textContent).toContain(`新增${noun}`)
    const name = dialog.querySelector(`input[placeholder="请输入${noun}名称"]`)
    name.value = '果汁'
    name.dispatchEvent(new Event('input'))
    await flushPromises()
    ;[...dialog.querySelectorAll('button')].find((b) => b.textContent.trim() === '确定').click()
    await flushPromises()
    expect(save).toHaveBeenCalledWith('', expect.objectContaining(sent))
  })
})
