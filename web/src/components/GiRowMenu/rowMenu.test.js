import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GiRowMenu from './index.vue'

let wrapper
afterEach(() => wrapper?.unmount())

const menuShown = (props) => {
  wrapper = mount(GiRowMenu, { props, global: { plugins: [ArcoVue, ArcoVueIcon] } })
  return wrapper.text().includes('更多')
}

describe('a row menu', () => {
  it.each([
    ['no entries', [], false],
    ['entries left out by their rules', [false, null], false],
    ['only a disabled entry', [{ value: 'edit', label: '编辑账户', disabled: true }], false],
    ['a sub-menu with nothing offered', [{ value: 'settle', label: '收支结算', children: [false] }], false],
    ['a disabled entry beside one offered', [{ value: 'edit', label: '编辑账户', disabled: true }, { value: 'adjust', label: '余额调整' }], true],
    ['a sub-menu with an entry', [{ value: 'settle', label: '收支结算', children: [{ value: 'income', label: '从该客户收款' }] }], true],
  ])('with %s shows 更多: %s', (_, actions, shown) => {
    expect(menuShown({ actions })).toBe(shown)
  })

  it('leaves 详情 out when asked and keeps the row’s own links', () => {
    wrapper = mount(GiRowMenu, { props: { detail: false }, slots: { default: '<a>付款</a>' }, global: { plugins: [ArcoVue, ArcoVueIcon] } })
    expect(wrapper.text()).toBe('付款')
  })
})
