import '../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GiSvgIcon from './GiSvgIcon/index.vue'
import GiThemeBtn from './GiThemeBtn/index.vue'
import GiPageLayout from './GiPageLayout/index.vue'
import GiSplitPane from './GiSplitPane/index.vue'
import { breakpointOf } from '@/hooks/useBreakpoint'
import { useResetReactive } from '@/hooks/useResetReactive'

const global = { plugins: [ArcoVue, ArcoVueIcon] }
let wrapper
afterEach(() => wrapper?.unmount())

describe('layout kit', () => {
  it.each([
    [0, 'xs'],
    [575, 'xs'],
    [576, 'sm'],
    [991, 'md'],
    [1200, 'xl'],
    [2000, 'xxl'],
  ])('width %i is breakpoint %s', (width, name) => expect(breakpointOf(width)).toBe(name))

  it.each([
    [{ name: 'menu-home' }, '20px', ''],
    [{ name: 'menu-home', size: 32, color: 'red' }, '32px', 'red'],
    [{ name: 'menu-home', size: '2em' }, '2em', ''],
    [{ name: 'menu-home', size: '50%' }, '50%', ''],
  ])('GiSvgIcon %j', (props, size, color) => {
    wrapper = mount(GiSvgIcon, { props })
    const svg = wrapper.find('svg')
    expect(svg.classes()).toEqual(['svg-icon', 'icon-menu-home'])
    expect(svg.find('use').attributes('href')).toBe('#icon-menu-home')
    expect([svg.element.style.width, svg.element.style.height, svg.element.style.fill]).toEqual([size, size, color])
  })

  it('GiThemeBtn starts from the stored mode and toggles storage, body attribute and store', async () => {
    setActivePinia(createPinia())
    localStorage.setItem('arco-theme', 'dark')
    wrapper = mount(GiThemeBtn, { global })
    expect(document.body.getAttribute('arco-theme')).toBe('dark')
    expect(wrapper.find('.arco-icon-moon-fill').exists()).toBe(true)
    await wrapper.find('button').trigger('click')
    expect(localStorage.getItem('arco-theme')).toBe('light')
    expect(document.body.hasAttribute('arco-theme')).toBe(false)
    expect(wrapper.find('.arco-icon-sun-fill').exists()).toBe(true)
  })

  it('page layout and split pane render their slots', () => {
    wrapper = mount(GiPageLayout, {
      props: { gutter: true },
      slots: { left: '<i>tree</i>', header: '<b>form</b>', default: '<p>table</p>' },
      global,
    })
    expect(wrapper.text()).toBe('treeformtable')
    wrapper = mount(GiSplitPane, { slots: { left: '<i>tree</i>', default: '<p>table</p>' }, global })
    expect(wrapper.text()).toBe('treetable')
  })

  it('useResetReactive puts back a deep copy and drops added keys', () => {
    const [form, reset] = useResetReactive({ name: '', tags: [1] })
    form.name = 'x'
    form.tags.push(2)
    form.extra = true
    reset()
    expect(form).toEqual({ name: '', tags: [1] })
  })
})
