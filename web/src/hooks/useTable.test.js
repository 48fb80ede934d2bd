import '../../tests/helpers/arcoDom'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { effectScope } from 'vue'

vi.mock('@arco-design/web-vue', async (original) => ({
  ...(await original()),
  Message: { success: vi.fn(), error: vi.fn() },
}))

import { Message, Modal } from '@arco-design/web-vue'
import { useTable } from './useTable'

// A list back end over rows r1…rN, answering { data, total } pages; `rows` may shrink from outside.
function fakeList(count) {
  const state = { rows: Array.from({ length: count }, (_, i) => ({ _id: `r${i + 1}` })), calls: [] }
  state.list = vi.fn(async ({ pageNo, pageSize }) => {
    state.calls.push(pageNo)
    const start = (pageNo - 1) * pageSize
    return { code: 0, data: { data: state.rows.slice(start, start + pageSize), total: state.rows.length } }
  })
  state.remove = (ids) => async () => {
    state.rows = state.rows.filter((row) => !ids.includes(row._id))
    return { code: 0 }
  }
  return state
}

async function tableOn(server, pageNo) {
  const table = effectScope().run(() => useTable(server.list, { immediate: false }))
  table.pagination.pageNo = pageNo
  await table.getTableData()
  return table
}

const ids = (table) => table.tableData.value.map((row) => row._id)

beforeEach(() => vi.clearAllMocks())

describe('useTable deletion and page fix-up', () => {
  it.each([
    // rows, page, what is deleted, selected before, expected page, total, rows shown, selection after
    ['last row of page 3, no dialog', 21, 3, ['r21'], [], 2, 20, 10, []],
    ['one row while others are ticked', 21, 3, ['r21'], ['r21', 'r5'], 2, 20, 10, ['r5']],
    ['a whole last page, ticked', 20, 2, ['r11', 'r12', 'r13', 'r14', 'r15', 'r16', 'r17', 'r18', 'r19', 'r20'], null, 1, 10, 10, []],
    ['a row in the middle stays on its page', 25, 2, ['r12'], [], 2, 24, 10, []],
    ['the only row', 1, 1, ['r1'], [], 1, 0, 0, []],
  ])('%s', async (_, count, page, deleted, selected, expectPage, expectTotal, expectRows, expectSelected) => {
    const server = fakeList(count)
    const table = await tableOn(server, page)
    table.select(selected ?? [...deleted])
    const done = await table.handleDelete(server.remove(deleted), { ids: deleted, showModal: false })
    expect(done).toBe(true)
    expect(table.pagination.pageNo).toBe(expectPage)
    expect(table.pagination.total).toBe(expectTotal)
    expect(table.tableData.value).toHaveLength(expectRows)
    expect(table.selectedKeys.value).toEqual(expectSelected)
    expect(Message.success).toHaveBeenCalledWith('删除成功！')
  })

  it('asks first in dialog mode, and a single row counts as one even with nothing ticked', async () => {
    const server = fakeList(21)
    const table = await tableOn(server, 3)
    const warning = vi.spyOn(Modal, 'warning').mockImplementation((config) => config.onBeforeOk())
    const done = await table.handleDelete(server.remove(['r21']), { successTip: '已删除' })
    expect(warning.mock.calls[0][0]).toMatchObject({ title: '操作提示', content: '是否确认删除？', maskClosable: false })
    expect(done).toBe(true)
    expect(Message.success).toHaveBeenCalledWith('已删除')
    expect([table.pagination.pageNo, table.pagination.total]).toEqual([2, 20])
    warning.mockRestore()
  })

  it('a refused or failing deletion returns false and does not reload', async () => {
    const server = fakeList(5)
    const table = await tableOn(server, 1)
    const loads = server.list.mock.calls.length
    expect(await table.handleDelete(async () => ({ code: 'no-right', message: 'x' }), { showModal: false })).toBe(false)
    expect(await table.handleDelete(async () => Promise.reject(new Error('x')), { showModal: false })).toBe(false)
    expect(server.list.mock.calls.length).toBe(loads)
    expect(Message.success).not.toHaveBeenCalled()
  })
})

describe('useTable loading', () => {
  it('takes a total of 0 from an empty answer', async () => {
    const server = fakeList(12)
    const table = await tableOn(server, 1)
    expect(table.pagination.total).toBe(12)
    server.rows = []
    await table.search()
    expect([table.pagination.pageNo, table.pagination.total, ids(table)]).toEqual([1, 0, []])
  })

  it('steps back from a page emptied elsewhere', async () => {
    const server = fakeList(21)
    const table = await tableOn(server, 3)
    server.rows = server.rows.slice(0, 16)
    await table.refresh()
    expect(server.calls.slice(-2)).toEqual([3, 2])
    expect([table.pagination.pageNo, table.pagination.total, ids(table).at(-1)]).toEqual([2, 16, 'r16'])
  })

  it.each([
    ['an array answer counts its rows', { code: 0, data: [{ _id: 'a' }, { _id: 'b' }] }, 2],
    ['an answer without a total keeps the previous one', { code: 0, data: { data: [{ _id: 'a' }] } }, 7],
  ])('%s', async (_, answer, total) => {
    const list = vi.fn().mockResolvedValueOnce({ code: 0, data: { data: [], total: 7 } }).mockResolvedValueOnce(answer)
    const table = effectScope().run(() => useTable(list, { immediate: false }))
    await table.getTableData()
    await table.getTableData()
    expect(table.pagination.total).toBe(total)
  })

  it('maps rows, runs onSuccess, clears loading after a failure and passes the failure on', async () => {
    const onSuccess = vi.fn()
    const list = vi.fn().mockResolvedValueOnce({ code: 0, data: [{ _id: 'a', n: 1 }] }).mockRejectedValueOnce(new Error('down'))
    const table = effectScope().run(() =>
      useTable(list, { formatResult: (rows) => rows.map((row) => ({ ...row, n: row.n * 10 })), onSuccess }),
    )
    await flushPromises()
    expect(table.tableData.value).toEqual([{ _id: 'a', n: 10 }])
    expect(onSuccess).toHaveBeenCalledTimes(1)
    await expect(table.refresh()).rejects.toThrow('down')
    expect(table.loading.value).toBe(false)
  })

  it('paging events reload; page size goes back to page 1; selectAll skips disabled rows', async () => {
    const server = fakeList(30)
    const table = await tableOn(server, 1)
    table.pagination.onChange(3)
    await flushPromises()
    expect([table.pagination.current, ids(table)[0]]).toEqual([3, 'r21'])
    table.pagination.onPageSizeChange(20)
    await flushPromises()
    expect([table.pagination.pageNo, table.tableData.value.length]).toEqual([1, 20])
    table.tableData.value[1].disabled = true
    table.selectAll(true)
    expect(table.selectedKeys.value).toHaveLength(19)
    expect(table.selectedKeys.value).not.toContain('r2')
    table.selectAll(false)
    expect(table.selectedKeys.value).toEqual([])
  })
})
