// The goods form: the unit's message follows the unit however it is set, the unit and option
// dialogs only hand their entries to the form (nothing is saved yet), and typed work is not
// dropped by 取消 without asking.
import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Message, Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GoodsCreate from './create.vue'
import MultiUnitDialog from './form/MultiUnitDialog.vue'
import MultiSpecDialog from './form/MultiSpecDialog.vue'

const nav = vi.hoisted(() => ({ route: null, closeCurrent: null }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => nav }))
vi.mock('@/api/goods', () => ({ getGoods: vi.fn(), saveGoods: vi.fn() }))
vi.mock('@/api/warehouse', () => ({ listWarehouse: vi.fn() }))
vi.mock('@/hooks/useGoods', async () => {
  const { ref } = await vi.importActual('vue')
  return { useGoods: () => ({ propsList: ref([]), loadPropsData: vi.fn(async () => []) }) }
})
// The pickers have suites of their own: the unit picker is a stand-in the test drives.
vi.mock('@/components/QzGoodsExtSelecter/index.vue', async () => {
  const { defineComponent, h } = await import('vue')
  return {
    default: defineComponent({
      name: 'QzGoodsExtSelecter',
      props: { modelValue: null, type: String },
      emits: ['update:modelValue', 'update:name'],
      setup: () => () => h('div', { class: 'stub-ext' }),
    }),
  }
})
vi.mock('@/components/QzBizSelecter/index.vue', () => ({ default: { name: 'QzBizSelecter', render: () => null } }))
vi.mock('@/components/QzImageUpload/index.vue', () => ({ default: { name: 'QzImageUpload', render: () => null } }))

let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  nav.route = reactive({ name: 'GoodsCreate', path: '/goods/create', fullPath: '/goods/create', query: {} })
  nav.closeCurrent = vi.fn()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

const mountPage = async (page, props) => {
  wrapper = mount(page, { props, attachTo: document.body, global: { plugins: [ArcoVue, ArcoVueIcon] } })
  await flushPromises()
}
const unitItem = () => wrapper.findAll('.arco-form-item').find((item) => item.text().startsWith('商品单位'))
const button = (text) => wrapper.findAll('button').find((b) => b.text() === text)

describe('goods form', () => {
  it('clears the unit message once a unit is picked', async () => {
    await mountPage(GoodsCreate)
    await button('保存 (Ctrl+S)').trigger('click')
    await flushPromises()
    expect(unitItem().text()).toContain('请选择商品单位')
    const unitPicker = wrapper.findAllComponents({ name: 'QzGoodsExtSelecter' }).find((c) => c.props('type') === 'unit')
    unitPicker.vm.$emit('update:modelValue', '瓶')
    await flushPromises()
    expect(unitItem().text()).not.toContain('请选择商品单位')
  })

  it('asks before 取消 drops a typed name', async () => {
    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation(({ onCancel }) => onCancel())
    await mountPage(GoodsCreate)
    await wrapper.find('input[placeholder="请填写商品名称"]').setValue('新品')
    await button('取消').trigger('click')
    await flushPromises()
    expect(confirm).toHaveBeenCalledTimes(1)
    expect(nav.closeCurrent).not.toHaveBeenCalled()
  })
})

describe('unit and option dialogs', () => {
  it.each([
    ['units', MultiUnitDialog, (vm) => vm.show({ baseUnit: '瓶', unitList: [{ unit: '瓶', scale: 1 }] })],
    ['options', MultiSpecDialog, (vm) => vm.show([{ name: '颜色', code: '', values: ['红'] }])],
  ])('%s: OK hands the entries over without claiming a save', async (_, dialog, show) => {
    const success = vi.spyOn(Message, 'success').mockImplementation(() => {})
    await mountPage(dialog)
    show(wrapper.vm)
    await flushPromises()
    ;[...document.body.querySelectorAll('button')].find((b) => b.textContent.trim() === '确定').click()
    await flushPromises()
    expect(wrapper.emitted('submit')).toHaveLength(1)
    expect(success).not.toHaveBeenCalled()
  })
})
