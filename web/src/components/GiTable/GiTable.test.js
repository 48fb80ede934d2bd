import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import GiTable from './index.vue'
import GiCellStatus from '../GiCellStatus/index.vue'
import GiCellSettleStatus from '../GiCellSettleStatus/index.vue'

const columns = [
  { title: '名称', dataIndex: 'name' },
  { title: '编号', dataIndex: 'code' },
  { title: '备注', dataIndex: 'remark', hide: true },
  { title: '操作', slotName: 'action' },
]
const global = { plugins: [ArcoVue, ArcoVueIcon] }
let wrapper

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const headers = () => wrapper.findAll('th').map((th) => th.text())
const chooser = () => [...document.querySelectorAll('.gi-table__entry')]
const entry = (text) => chooser().find((el) => el.textContent.includes(text))

async function openChooser() {
  wrapper.find('.arco-icon-settings').element.closest('button').click()
  await flushPromises()
}

describe('GiTable', { timeout: 20000 }, () => {
  it('shows ticked columns, kept across re-renders; a hidden column comes back first place after 重置; a fixed key stays ticked', async () => {
    wrapper = mount(GiTable, {
      props: { columns, data: [{ _id: '1', name: '可乐', code: 'SP1', remark: 'r' }], rowKey: '_id', disabledColumnKeys: ['name'] },
      slots: { action: '<a>编辑</a>' },
      global,
      attachTo: document.body,
    })
    expect(headers()).toEqual(['名称', '编号', '操作'])
    expect(wrapper.text()).toContain('编辑')
    await openChooser()
    expect(chooser().map((el) => el.textContent.trim())).toEqual(['名称', '编号', '备注', '操作'])
    expect(entry('名称').querySelector('input').disabled).toBe(true)

    entry('编号').querySelector('input').click()
    entry('备注').querySelector('input').click()
    await flushPromises()
    expect(headers()).toEqual(['名称', '备注', '操作'])
    await wrapper.setProps({ disabledColumnKeys: ['name'], loading: true })
    expect(headers()).toEqual(['名称', '备注', '操作'])

    ;[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '重置').click()
    await flushPromises()
    expect(headers()).toEqual(['名称', '编号', '操作'])
  })

  it('the chooser follows a new columns property; refresh is emitted', async () => {
    wrapper = mount(GiTable, { props: { columns, data: [] }, global, attachTo: document.body })
    await wrapper.setProps({ columns: columns.slice(0, 2) })
    expect(headers()).toEqual(['名称', '编号'])
    wrapper.find('.arco-icon-refresh').element.closest('button').click()
    expect(wrapper.emitted('refresh')).toHaveLength(1)
  })
})

describe('GiTable widths', { timeout: 20000 }, () => {
  const tableStyle = () => wrapper.find('table').attributes('style')
  const colWidths = () => wrapper.findAll('col').map((col) => col.attributes('style') ?? '')

  it('widens a column to its title and scrolls past the width of the columns shown, ticks included', async () => {
    const narrow = [
      { title: '名称', dataIndex: 'name', width: 200 },
      { title: '备注', dataIndex: 'remark' },
      { title: '序号', dataIndex: 'no', width: 30 },
    ]
    wrapper = mount(GiTable, {
      props: { columns: narrow, data: [], rowKey: '_id', rowSelection: { type: 'checkbox' }, scroll: { y: '100%' } },
      global,
      attachTo: document.body,
    })
    // The tick column, 200, the remark's least 160 and 序号 at its title's 61.
    expect(tableStyle()).toContain('min-width: 461px')
    expect(colWidths().at(-1)).toContain('width: 61px')
    await openChooser()
    entry('备注').querySelector('input').click()
    await flushPromises()
    expect(tableStyle()).toContain('min-width: 301px')
  })
})

describe('status cells', () => {
  it.each([
    ['GiCellStatus', GiCellStatus, { status: 1 }, '正常'],
    ['GiCellStatus', GiCellStatus, { status: 0 }, '停用'],
    ['GiCellStatus', GiCellStatus, { status: 5 }, '未知'],
    ['GiCellStatus', GiCellStatus, { status: 2, options: [{ name: '待审', value: 2, color: 'red', next: '审核中' }] }, '审核中'],
    ['GiCellSettleStatus', GiCellSettleStatus, { status: 1 }, '未结清'],
    ['GiCellSettleStatus', GiCellSettleStatus, { status: 9 }, '已完成'],
    ['GiCellSettleStatus', GiCellSettleStatus, { status: 3 }, ''],
  ])('%s %j → %s', (_, component, props, text) => {
    wrapper = mount(component, { props, global })
    expect(wrapper.text()).toBe(text)
  })
})
