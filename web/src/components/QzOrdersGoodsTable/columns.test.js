import { describe, expect, it } from 'vitest'
import { getTableColumns } from '@/utils/orders/themes'
import { fitColumns, shownColumns } from './columns'

const widths = (columns) => Object.fromEntries(columns.map((column) => [column.dataIndex, column.width]))
const sum = (columns) => columns.reduce((total, column) => total + column.width, 0)

// The sales theme wants 1220 px; the form at 1280×800 has about 940.
describe('line table columns in a narrow window', () => {
  const sales = shownColumns(getTableColumns('sales'))

  it('narrow the text columns only, down to their minimum', () => {
    const fitted = fitColumns(sales, 940)
    const before = widths(sales)
    const after = widths(fitted)
    for (const field of ['index', 'action', 'goods_unit', 'goods_cnt', 'goods_ori_price', 'goods_rate', 'goods_price', 'total_money']) {
      expect(after[field]).toBe(before[field])
    }
    expect(after.goods_name).toBeGreaterThanOrEqual(100)
    expect(after.goods_no).toBeGreaterThanOrEqual(80)
    expect(sum(fitted.filter((column) => column.dataIndex !== 'remark'))).toBeLessThanOrEqual(940)
  })

  it.each([
    ['a wide window', 1600],
    ['a size not yet measured', 0],
  ])('leave the columns as they are in %s', (_, width) => expect(fitColumns(sales, width)).toBe(sales))
})
