import { describe, expect, it } from 'vitest'
import { cellText, indexCell, summaryRow, viewColumns } from './viewCells'

describe('read-only order lines', () => {
  const theme = [
    { name: 'goods_img', label: '图片' },
    { name: 'goods_name', label: '名称', widthPc: 200 },
    { name: 'goods_no', label: '编号' },
    { name: 'goods_cnt', label: '数量', sum: true },
    { name: 'total_money', label: '金额' },
    { name: 'freight', label: '运费', inputType: 'number', valueType: 'amount', sum: true },
    { name: 'weight', label: '重量', inputType: 'number', valueType: 'number', sum: true },
    { name: 'checked', label: '已检', inputType: 'boolean' },
  ]

  it('shows 序号 and the theme columns without picture and number', () => {
    const columns = viewColumns(theme)
    expect(columns.map((column) => [column.title, column.width])).toEqual([
      ['序号', 60],
      ['名称', 200],
      ['数量', 90],
      ['金额', 100],
      ['运费', 120],
      ['重量', 120],
      ['已检', 120],
    ])
    expect(viewColumns([]).map((column) => column.dataIndex)).toContain('goods_ori_price')
  })

  it.each([
    ['freight', { freight: 1250 }, '12.50'],
    ['weight', { weight: 1250 }, 1250],
    ['checked', { checked: true }, '√'],
    ['checked', { checked: false }, ''],
    ['goods_ori_price', {}, '0.00'],
    ['goods_price', { goods_price: 1234.5 }, '12.345'],
    ['goods_cnt', { goods_cnt: 1.23456 }, '1.235'],
  ])('%s of %j reads %s', (field, line, text) => {
    const column = viewColumns(theme).find((item) => item.dataIndex === field) ?? { dataIndex: field }
    expect(cellText(line, column)).toBe(text)
  })

  it.each([
    [{ biz_type: 'return', gift: true }, 0, { text: '退货', tone: 'danger' }],
    [{ biz_type: 'exchange' }, 0, { text: '换货', tone: 'primary' }],
    [{ gift: true }, 0, { text: '赠品', tone: '' }],
    [{}, 4, { text: '5', tone: '' }],
  ])('index of %j', (line, index, cell) => expect(indexCell(line, index)).toEqual(cell))

  it('sums the summed columns, money as yuan, empty as 0', () => {
    const lines = [
      { goods_cnt: 1.5, total_money: 1000, freight: 1250, weight: '' },
      { goods_cnt: 2, total_money: 234.5, freight: '', weight: 0.1234 },
    ]
    expect(summaryRow(lines, viewColumns(theme))).toEqual({
      goods_name: '合计',
      goods_cnt: '3.5',
      total_money: '12.345',
      freight: '12.50',
      weight: '0.123',
    })
  })
})
