// The list page's "导数据" menu: ticked rows or all, the warning with none ticked, the import.
import '../../../tests/helpers/arcoDom'
import { quietFeedback } from '../../../tests/helpers/quietFeedback'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { reactive } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GiListPage from './index.vue'
import { formatDate } from '@/utils'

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

describe('list page frame and cells', () => {
  const page = (props, slots = {}) => {
    wrapper.unmount()
    wrapper = mount(GiListPage, { props, slots, attachTo: document.body, global: { plugins: [ArcoVue, ArcoVueIcon] } })
    return wrapper
  }
  const paged = (pageNo) =>
    reactive({ tableData: [{ _id: 'a', name: '甲', state: 0, create_time: 1767225600000 }], loading: false, pagination: { pageNo, pageSize: 10 }, selectedKeys: [], select: vi.fn(), selectAll: vi.fn(), search: vi.fn() })
  const columns = [
    { title: '序号', slotName: 'index', width: 70 },
    { title: '创建时间', dataIndex: 'create_time', slotName: 'create_time', width: 180 },
    { title: '状态', dataIndex: 'state', slotName: 'state', width: 90 },
  ]
  const cells = () => wrapper.findAll('tbody td').map((td) => td.text()).filter(Boolean)

  it('numbers rows across pages and draws the date and state cells the lists share', () => {
    page({ title: '列表', table: paged(3), columns, selectable: false })
    expect(cells()).toEqual(['21', formatDate(1767225600000), '停用'])
  })

  it('a page draws a shared cell itself where it gives the slot', () => {
    page({ title: '列表', table: paged(1), columns, selectable: false }, { state: '<b>自定</b>' })
    expect(cells().at(-1)).toBe('自定')
  })

  it('frames the table without side or filter, shows the title as a heading, and passes the table settings on', () => {
    const table = paged(1)
    page({ title: '账户管理', table, columns, framed: true, heading: true, pagination: false, class: 'my-page' }, { buttons: '<button>新增账户</button>' })
    expect(wrapper.classes()).toEqual(expect.arrayContaining(['gi_table_page', 'my-page']))
    expect(wrapper.find('.gi_table_heading').text()).toBe('账户管理')
    expect(wrapper.find('.arco-pagination').exists()).toBe(false)
    wrapper.find('.arco-icon-refresh').element.closest('button').click()
    expect(table.search).toHaveBeenCalled()
  })

  it('refreshes as the page says where it says', () => {
    const onRefresh = vi.fn()
    page({ title: '列表', table: paged(1), columns, onRefresh })
    wrapper.find('.arco-icon-refresh').element.closest('button').click()
    expect(onRefresh).toHaveBeenCalled()
  })
})
