import { describe, expect, it } from 'vitest'
import { mapRows, validateRows } from '@/utils/excel/importRows'
import { GOODS_IMPORT_COLUMNS } from './goodsImport'

const row = (fields) => ({ 商品编号: '', 商品名称: '', 规格型号: '', 单位: '', 批发价: '', 条码: '', 库存数量: '', 状态: '', ...fields })

describe('goods sheet columns', () => {
  it('maps a goods row and its sub-row, barcode and stock included', () => {
    const rows = [
      row({ 商品编号: 1001, 商品名称: '水', 单位: '瓶', 批发价: '2.5', 条码: 6901234567892, 库存数量: 24, 状态: '停用' }),
      row({ 单位: '箱(=12瓶)', 批发价: 28 }),
    ]
    expect(mapRows(rows, GOODS_IMPORT_COLUMNS)).toEqual([
      { code: '1001', name: '水', spec: '', unit: '瓶', price: 2.5, barcode: '6901234567892', init_stock_num: 24, state: 0 },
      { code: '', name: '', spec: '', unit: '箱(=12瓶)', price: 28, barcode: '', init_stock_num: 0, state: 1 },
    ])
  })

  it.each([
    [[row({ 商品名称: '水', 单位: '瓶', 批发价: '两元' })], '第【3】行', '[批发价]：必须为数字'],
    [[row({ 商品名称: '水', 单位: '瓶', 状态: '上架' })], '第【3】行', '[状态]：状态不符合规则'],
    [[row({ 商品名称: '水', 单位: '瓶' }), row({ 单位: '箱(=0瓶)' })], '第【4】行', '单位【箱(=0瓶)】格式错误'],
    [[row({ 单位: '瓶' })], '第【3】行', '商品名称不能为空'],
  ])('names the bad row of %j', async (rows, where, what) => {
    const [fault] = await validateRows(rows, GOODS_IMPORT_COLUMNS, { goodsRows: true })
    expect(fault).toContain(where)
    expect(fault).toContain(what)
  })

  it('checks goods-level columns on goods rows only', async () => {
    const rows = [row({ 商品名称: '水', 单位: '瓶' }), row({ 单位: '箱(=12瓶)', 状态: '乱写' })]
    expect(await validateRows(rows, GOODS_IMPORT_COLUMNS, { goodsRows: true })).toEqual([])
  })
})
