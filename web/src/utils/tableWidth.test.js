import { describe, expect, it } from 'vitest'
import { fitColumn, tableMinWidth, titleWidth } from './tableWidth'

const sorted = { sortDirections: ['ascend', 'descend'] }

describe('column widths', () => {
  it.each([
    // A column too narrow for its title grows to it; one wide enough keeps its width.
    ['序号 at 60 (wrapped before)', { title: '序号', width: 60 }, 61],
    ['备注 at 40', { title: '备注', width: 40 }, 61],
    ['a sort button widens', { title: '账户余额(元)', width: 100, sortable: sorted }, 144],
    ['Latin and brackets count less than Chinese', { title: '手续费(元)', width: 80 }, 106],
    ['wide enough', { title: '操作', width: 140 }, 140],
  ])('%s', (_, column, width) => {
    expect(fitColumn(column).width).toBe(width)
    expect(fitColumn(column).width).toBeGreaterThanOrEqual(titleWidth(column))
  })

  it('a column without a width keeps room for its title and its least width', () => {
    expect(fitColumn({ title: '备注' }).minWidth).toBe(160)
    expect(fitColumn({ title: '备注', minWidth: 40 }).minWidth).toBe(61)
    expect(fitColumn({ title: '关联业务方单据备注说明文字' }).minWidth).toBe(215)
  })
})

describe('least table width', () => {
  const columns = [
    { title: '业务单号', width: 150 },
    { title: '序号', width: 50 },
    { title: '备注' },
    { title: '金额', children: [{ title: '收款', width: 100 }, { title: '优惠金额', width: 60 }] },
  ]

  it('holds every fitted column whole, the tick column and a remark its least width', () => {
    // 150 + 61 (序号 fitted) + 160 (remark) + 100 + 89 (优惠金额 fitted)
    expect(tableMinWidth(columns, { ticked: false })).toBe(560)
    expect(tableMinWidth(columns)).toBe(600)
  })
})
