import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, ref } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useOrdersTheme } from '@/hooks/useOrdersTheme'
import { getTableColumns, INDUSTRY_PRESETS } from '@/utils/orders/themes'
import QzTableSetDrawer from './index.vue'
import FieldEditModal from './FieldEditModal.vue'

const server = { themes: {} }
vi.mock('@/api/setting', () => ({
  getThemeData: vi.fn(async (name) => ({ data: server.themes[name] ?? null })),
  saveThemeData: vi.fn(async (name, data) => {
    server.themes[name] = data
    return { data: null }
  }),
}))
import * as settingApi from '@/api/setting'

const global = { plugins: [ArcoVue, ArcoVueIcon] }
let wrapper
// Notices are checked by their calls; a real one would outlive the test's DOM.
const warning = vi.spyOn(Message, 'warning').mockImplementation(() => {})
beforeEach(() => {
  setActivePinia(createPinia())
  server.themes = {}
  vi.clearAllMocks()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const bodyText = () => document.body.textContent
const clickOk = async () => {
  const buttons = [...document.querySelectorAll('.arco-modal-footer .arco-btn-primary')]
  buttons[buttons.length - 1].click()
  await flushPromises()
}
const tagOf = (label, root = document) =>
  [...root.querySelectorAll('.table-set__tag')].find((tag) => tag.querySelector('.table-set__label, *')?.textContent.trim().startsWith(label) || tag.textContent.trim().startsWith(label))

async function openDrawer(columns) {
  wrapper = mount(QzTableSetDrawer, { global, attachTo: document.body })
  const success = vi.fn()
  wrapper.vm.show(columns, { success })
  await flushPromises()
  return success
}

describe('column drawer', { timeout: 30000 }, () => {
  it('refuses to remove a system column, removes others, and hands the list over on 确定', async () => {
    const success = await openDrawer(getTableColumns('sales'))
    tagOf('名称').querySelector('.table-set__remove').dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await flushPromises()
    expect(warning).toHaveBeenCalledWith('系统预设，禁止移除')
    tagOf('备注').querySelector('.table-set__remove').dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await flushPromises()
    ;[...document.querySelectorAll('.arco-drawer-footer button')].find((b) => b.textContent === '确定').click()
    const names = success.mock.calls[0][0].map((c) => c.name)
    expect(names).toContain('goods_name')
    expect(names).not.toContain('remark')
  })

  it('adding 数量 while 米数 is shown asks to replace it in place', async () => {
    const bh = INDUSTRY_PRESETS[0].columns
    const columns = [...getTableColumns('sales').filter((c) => c.name !== 'goods_cnt'), ...bh]
    const success = await openDrawer(columns)
    const catalogue = [...document.querySelectorAll('.table-set__section')][2]
    tagOf('数量', catalogue).querySelector('.table-set__add').dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await flushPromises()
    expect(bodyText()).toContain('是否替换【米数】字段？')
    await clickOk()
    ;[...document.querySelectorAll('.arco-drawer-footer button')].find((b) => b.textContent === '确定').click()
    const shown = success.mock.calls[0][0]
    expect(shown.filter((c) => c.name === 'goods_cnt').map((c) => c.label)).toEqual(['数量'])
    expect(shown.findIndex((c) => c.name === 'goods_cnt')).toBe(columns.findIndex((c) => c.name === 'goods_cnt'))
  })

  it('reloads the custom columns from the back end on every opening', async () => {
    await openDrawer([])
    wrapper.vm.show([], {})
    await flushPromises()
    expect(settingApi.getThemeData.mock.calls.filter(([name]) => name === 'customTableColumns')).toHaveLength(2)
  })
})

describe('field editor', { timeout: 30000 }, () => {
  it.each([
    ['ab', '长度3～15个字符'],
    ['1abc', '标识由字母+数字+下划线组成'],
    ['', '字段标识不能为空'],
  ])('identifier %j is refused with %s', async (name, message) => {
    wrapper = mount(FieldEditModal, { global, attachTo: document.body })
    const success = vi.fn()
    wrapper.vm.add({ custom: true, label: '自定义', name }, { success })
    await flushPromises()
    await clickOk()
    expect(bodyText()).toContain(message)
    expect(success).not.toHaveBeenCalled()
  })
})

describe('useOrdersTheme', { timeout: 30000 }, () => {
  it('shows the preset, then the back end’s theme; an unknown type gets the sales preset; saves on 确定', async () => {
    server.themes.salesOrdersForm = { tableColumns: [{ label: '名称', name: 'goods_name' }] }
    let theme
    const Page = defineComponent({
      setup() {
        const drawer = ref()
        theme = useOrdersTheme({ name: 'salesOrdersForm', ordersType: 'odd-type', tableSetRef: drawer })
        return () => h(QzTableSetDrawer, { ref: drawer })
      },
    })
    wrapper = mount(Page, { global, attachTo: document.body })
    expect(theme.tableColumns.value.map((c) => c.name)).toEqual(getTableColumns('sales').map((c) => c.name))
    await flushPromises()
    expect(theme.tableColumns.value.map((c) => c.name)).toEqual(['goods_name'])
    theme.showTableSet()
    await flushPromises()
    ;[...document.querySelectorAll('.arco-drawer-footer button')].find((b) => b.textContent === '确定').click()
    await flushPromises()
    expect(settingApi.saveThemeData).toHaveBeenCalledWith('salesOrdersForm', { tableColumns: [{ label: '名称', name: 'goods_name' }] })
    expect(JSON.parse(localStorage.getItem('setting') ?? '{}')).toBeTruthy()
  })
})
