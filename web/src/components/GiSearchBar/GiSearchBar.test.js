// The list filter bar: the state where the list has one, in its place; reset empties the query.
import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { reactive } from 'vue'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GiSearchBar from './index.vue'

vi.mock('@/hooks/useDict', () => ({ useDict: () => ({ data: [{ label: '正常', value: 1 }] }) }))

let wrapper
afterEach(() => wrapper?.unmount())

const bar = (props) => {
  wrapper = mount(GiSearchBar, { props, global: { plugins: [ArcoVue, ArcoVueIcon] } })
  return wrapper
}
const buttons = () => wrapper.findAll('button').map((button) => button.text())
const fields = () => wrapper.findAll('.arco-select, .arco-input-wrapper').map((field) => (field.classes().includes('arco-select') ? 'state' : 'keyword'))

describe('list filter bar', () => {
  it.each([
    ['keyword only', { keywordPlaceholder: '名称' }, ['keyword'], ['查询', '重置']],
    ['state first, add and delete', { keywordPlaceholder: '名称', statePlaceholder: '状态', addable: true, deletable: true }, ['state', 'keyword'], ['查询', '重置', '新增', '删除']],
    ['state after the keyword, no reset', { keywordPlaceholder: '名称', statePlaceholder: '状态', stateFirst: false, reset: 'none', searchText: '搜索' }, ['keyword', 'state'], ['搜索']],
  ])('%s', (_, props, order, texts) => {
    bar({ query: reactive({ keyword: '', state: undefined }), ...props })
    expect(fields()).toEqual(order)
    expect(buttons()).toEqual(texts)
  })

  it('reset empties the keyword and the state, then tells the page; enter searches', async () => {
    const query = reactive({ keyword: '可乐', state: 1, deptId: 'd1' })
    bar({ query, keywordPlaceholder: '名称', statePlaceholder: '状态' })
    await wrapper.findAll('button').find((button) => button.text() === '重置').trigger('click')
    expect(query).toEqual({ keyword: '', state: undefined, deptId: 'd1' })
    expect(wrapper.emitted('reset')).toHaveLength(1)
    await wrapper.find('input[placeholder="名称"]').trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('search')).toHaveLength(1)
  })
})
