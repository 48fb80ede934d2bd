// The list page's "导数据" menu: ticked rows or all, the warning with none ticked, the import.
import '../../../tests/helpers/arcoDom'
import { quietFeedback } from '../../../tests/helpers/quietFeedback'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { reactive } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GiListPage from './index.vue'

vi.mock('@/utils/file', () => ({ downloadUrl: vi.fn(async () => {}) }))
const { downloadUrl } = await import('@/utils/file')

let wrapper
let transfer
const table = reactive({ tableData: [{ _id: 'a', name: '甲' }], loading: false, pagination: {}, selectedKeys: [], select: vi.fn(), selectAll: vi.fn(), search: vi.fn() })

beforeEach(() => {
  quietFeedback()
  transfer = {
    noun: '客户',
    menuShown: true,
    canExport: true,
    canImport: false,
    selectWarning: '请先勾选客户！',
    exportContent: '即将导出客户数据，请确认是否继续？',
    exportData: vi.fn(async () => ({ data: { fileUrl: 'u', fileName: 'f.xlsx' } })),
  }
  wrapper = mount(GiListPage, {
    props: { title: '客户管理', table, columns: [{ title: '名称', dataIndex: 'name' }], transfer },
    attachTo: document.body,
    global: { plugins: [ArcoVue, ArcoVueIcon] },
  })
})
afterEach(() => {
  wrapper.unmount()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

const choose = async (action) => {
  wrapper.findComponent({ name: 'Dropdown' }).vm.$emit('select', action)
  await flushPromises()
}
const confirmExport = async () => {
  ;[...document.body.querySelectorAll('.arco-modal button')].find((b) => b.textContent.trim() === '立即导出').click()
  await flushPromises()
}

describe('list page data menu', () => {
  it('warns when nothing is ticked, else exports the ticked rows', async () => {
    await choose('exportSelected')
    expect(Message.warning).toHaveBeenCalledWith('请先勾选客户！')
    table.selectedKeys = ['a']
    await choose('exportSelected')
    await confirmExport()
    expect(transfer.exportData).toHaveBeenCalledWith(expect.any(Object), ['a'])
    expect(downloadUrl).toHaveBeenCalledWith('u', 'f.xlsx')
  })

  it('exports every row without ids', async () => {
    await choose('exportAll')
    await confirmExport()
    expect(transfer.exportData).toHaveBeenCalledWith(expect.any(Object), undefined)
  })
})
