// The goods form: typed work is not dropped by 取消 without asking.
import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import ArcoVue, { Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GoodsCreate from './create.vue'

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
const button = (text) => wrapper.findAll('button').find((b) => b.text() === text)

describe('goods form', () => {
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
