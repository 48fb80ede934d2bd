import '../../../tests/helpers/arcoDom'
import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import CateTreePanel from '@/components/CateTreePanel/index.vue'
import StoreTree from '@/views/store/components/StoreTree.vue'

vi.mock('@/api/category', () => ({
  listCategory: vi.fn(async () => ({ data: [{ _id: 'c1', name: '饮料', state: 1, children: [] }] })),
}))
vi.mock('@/api/tag', () => ({ listTag: vi.fn(async () => ({ data: [{ _id: 't1', name: '老客', state: 1, rel_count: 3 }] })) }))
vi.mock('@/api/storeCategory', () => ({ listStoreCategory: vi.fn(async () => ({ data: [] })) }))

const clickNode = async (wrapper, title) => {
  const titles = wrapper.findAll('.arco-tree-node-title')
  await titles.find((node) => node.text().startsWith(title)).trigger('click')
}

// Each side tree: after a node has filtered the list, the root must hand back the empty id.
describe.each([
  { tree: CateTreePanel, child: '饮料', root: '全部分类', picked: (events) => events.map(([node]) => node._id) },
  { tree: StoreTree, child: '老客', root: '全部标签', picked: (events) => events.map(([, node]) => node._id) },
])('$root', ({ tree, child, root, picked }) => {
  it('selects a node, then the root clears the filter', async () => {
    const wrapper = mount(tree, { global: { plugins: [ArcoVue, ArcoVueIcon, createPinia()] } })
    await flushPromises()
    await clickNode(wrapper, child)
    await clickNode(wrapper, root)
    expect(picked(wrapper.emitted('select'))).toEqual([child === '饮料' ? 'c1' : 't1', ''])
  })
})
