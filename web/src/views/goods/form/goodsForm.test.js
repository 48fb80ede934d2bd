import { describe, expect, it } from 'vitest'
import { applySpecs, applyUnits, auxUnitError, buildUnitList, fromRecord, toPayload, unitText } from './goodsForm'
import { customUnitRows, restSku, trimRows, validateSku } from './skuRows'
import { createStockRows, recomputeStockRow } from './stockRows'

const UNITS = [
  { unit: '瓶', scale: 1 },
  { unit: '箱', scale: 12, desc: '(=12瓶)' },
]
const COLORS = [{ name: '颜色', code: 'color', values: ['红', '蓝'] }]

const stored = () => ({
  _id: 'g1',
  code: 'SP000001',
  create_uid: 'u1',
  create_uname: '老板',
  name: '可乐',
  unit: '瓶',
  unit_list: UNITS,
  spec_list: COLORS,
  sku_diff_price: true,
  price: 250,
  bid_price: 180,
  market_price: 300,
  cost_price: 175.5,
  last_bid_price: 170,
  sku_datas: [
    { _id: 'r1', sku_id: 's1', name: '红', skus: ['红'], unit: '瓶', scale: 1, price: 250, bid_price: 180, market_price: 300, min_price: 0 },
    { _id: 'r2', sku_id: 's2', name: '蓝', skus: ['蓝'], unit: '瓶', scale: 1, price: 1234.5, bid_price: 180, market_price: 300 },
  ],
})

describe('loading and saving a goods', () => {
  it('gives back the same fen after a round trip, hidden money fields included', () => {
    const form = fromRecord(stored())
    expect(form.sku_datas[1].price).toBe(12.345)
    expect(form.sku_datas[1].min_price).toBe(0)
    const data = toPayload(form, { goodsId: 'g1' })
    expect(data).toMatchObject({ price: 250, bid_price: 180, market_price: 300, min_price: 0, cost_price: 175.5, last_bid_price: 170 })
    expect(data.sku_datas.map((row) => [row._id, row.sku_id, row.price])).toEqual([['r1', 's1', 250], ['r2', 's2', 1234.5]])
    expect(data.price_range_text).toBe('2.5~12.345')
    expect(data.goods_id).toBe('g1')
    expect(data.sku_diff_price).toBe(true)
    expect(toPayload(fromRecord({ ...stored(), sku_diff_price: false, unit_list: [], sku_datas: [] })).sku_diff_price).toBe(false)
  })

  it('makes a copy that carries no id, code, maker or row ids', () => {
    const form = fromRecord(stored(), { copy: true })
    const data = toPayload(form, { goodsId: '' })
    for (const key of ['_id', 'code', 'create_uid', 'create_uname']) expect(data).not.toHaveProperty(key)
    expect(data.sku_datas.every((row) => !('_id' in row) && !('sku_id' in row))).toBe(true)
    expect(data.goods_id).toBe('')
  })

  it('fills a record without price rows or units, and reads per-SKU prices from the row count', () => {
    const form = fromRecord({ name: '纸', unit: '包', price: 500, sku_datas: [] })
    expect(form.unit_list).toEqual([{ unit: '包', scale: 1 }])
    expect(form.sku_datas).toEqual([{ name: '', unit: '包', scale: 1, price: 5, market_price: 0, min_price: 0, bid_price: 0 }])
    expect(form.sku_diff_price).toBe(false)
    expect(fromRecord({ ...stored(), unit_list: [UNITS[0]], sku_diff_price: false }).sku_diff_price).toBe(true)
  })

  it('sends initial stock only while it is switched on, cost price in fen', () => {
    const form = fromRecord(stored())
    form.stock_datas = [{ warehouse_id: 'w1', unit: '瓶', stock_num: 10, cost_price: 2.5, cost_amount: 25 }]
    expect(toPayload(form, { stockOn: true }).stock_datas).toEqual([
      { warehouse_id: 'w1', unit: '瓶', stock_num: 10, cost_price: 250, cost_amount: 2500 },
    ])
    expect(toPayload(form, { stockOn: false }).stock_datas).toEqual([])
  })

  it('takes the record prices from the first price row and trims the unit', () => {
    const form = fromRecord(stored())
    form.unit = ' 瓶 '
    form.sku_datas[0].price = ''
    const data = toPayload(form)
    expect(data.unit).toBe('瓶')
    expect(data.price).toBe(0)
  })
})

describe('units and options in the form', () => {
  it.each([
    [{ unit: '', scale: 12 }, '请选择辅助单位'],
    [{ unit: '瓶', scale: 12 }, '辅助单位不能与基本单位相同'],
    [{ unit: '箱', scale: '' }, '填写单位换算比值'],
    [{ unit: '箱', scale: 1 }, '辅助单位换算数量不能为1'],
    [{ unit: '箱', scale: 12 }, ''],
  ])('auxiliary unit %j → "%s"', (row, message) => {
    expect(auxUnitError(row, '瓶')).toBe(message)
  })

  it('renames the base unit on its price rows and drops the rows of a removed unit', () => {
    const form = fromRecord(stored())
    form.sku_datas.push(...customUnitRows(form.sku_datas, '瓶', UNITS[1]))
    const { unitList, unitDesc } = buildUnitList('支', [])
    applyUnits(form, { baseUnit: '支', unitList, unitDesc })
    expect(form.sku_datas.map((row) => row.unit)).toEqual(['支', '支'])
    expect(unitText(form)).toBe('支')
    expect(buildUnitList('瓶', [{ unit: '箱', scale: 12 }]).unitDesc).toBe('瓶 / 箱(=12瓶)')
  })

  it('turns one option with one value into the plain option text', () => {
    const form = fromRecord(stored())
    applySpecs(form, [{ name: '颜色', values: ['红'] }])
    expect([form.spec, form.spec_list]).toEqual(['红', []])
    applySpecs(form, COLORS)
    expect([form.spec, form.spec_list]).toEqual(['', COLORS])
  })
})

describe('price rows', () => {
  it('builds combination rows keeping the prices of names that survive', () => {
    const rows = restSku(fromRecord(stored()).sku_datas, {
      unit: '瓶',
      diffPrice: true,
      specList: [{ name: '颜色', values: ['红', '绿'] }, { name: '尺码', values: ['S'] }],
    })
    expect(rows.map((row) => [row.name, row.zsort, row.price])).toEqual([['红/S', 0, ''], ['绿/S', 1, '']])
    const kept = restSku(fromRecord(stored()).sku_datas, { unit: '瓶', diffPrice: true, specList: COLORS })
    expect(kept.map((row) => [row.name, row.price, row.sku_id])).toEqual([['红', 2.5, 's1'], ['蓝', 12.345, 's2']])
    expect(restSku(kept, { unit: '瓶', diffPrice: false, specList: COLORS })).toEqual([
      { name: '', skus: [], unit: '瓶', scale: 1, price: 0, market_price: 0, min_price: 0, bid_price: 0 },
    ])
  })

  it('prices an auxiliary unit at base × scale, without row ids', () => {
    const rows = customUnitRows([{ _id: 'r', sku_id: 's', name: '', unit: '瓶', price: 2.345, bid_price: '', market_price: 3, min_price: 0 }], '瓶', UNITS[1])
    expect(rows).toEqual([{ name: '', unit: '箱', scale: 12, price: 28.14, bid_price: 0, market_price: 36, min_price: 0 }])
  })

  it('refuses more than 100 rows of a unit until trimmed, then a missing wholesale price', () => {
    const specList = [
      { name: 'A', values: Array.from({ length: 11 }, (_, i) => `a${i}`) },
      { name: 'B', values: Array.from({ length: 10 }, (_, i) => `b${i}`) },
    ]
    const rows = restSku([], { unit: '瓶', diffPrice: true, specList })
    expect(rows).toHaveLength(110)
    expect(validateSku(rows, UNITS).error).toBe('商品单位价格条目最多允许100条，请适当移除')
    const trimmed = trimRows(rows, UNITS)
    expect(trimmed).toHaveLength(100)
    trimmed.forEach((row) => (row.price = 1))
    trimmed[3].price = ''
    trimmed[7].price = -1
    expect(validateSku(trimmed, UNITS)).toEqual({ errRows: { 瓶: [3, 7] }, error: '商品单位价格条目有错误(批发价必填)，请检查' })
  })
})

describe('initial stock rows', () => {
  it.each([
    [{ stock_num: 4, cost_price: '', cost_amount: 100 }, 'cost_amount', { stock_num: 4, cost_price: 25, cost_amount: 100 }],
    [{ stock_num: 4, cost_price: 25, cost_amount: '' }, 'cost_price', { stock_num: 4, cost_price: 25, cost_amount: 100 }],
    [{ stock_num: '', cost_price: 2.5, cost_amount: 9 }, 'stock_num', { stock_num: 0, cost_price: 2.5, cost_amount: 0 }],
    [{ stock_num: 0, cost_price: 3, cost_amount: 50 }, 'cost_amount', { stock_num: 0, cost_price: 3, cost_amount: 50 }],
    [{ stock_num: 3, cost_price: 0.1234, cost_amount: '' }, 'cost_price', { stock_num: 3, cost_price: 0.123, cost_amount: 0.369 }],
  ])('%j after leaving %s', (row, field, result) => {
    expect(recomputeStockRow({ ...row }, field)).toEqual(result)
  })

  it('makes one row per combination, or one plain row', () => {
    expect(createStockRows('w1', '瓶', COLORS).map((row) => row.name)).toEqual(['红', '蓝'])
    expect(createStockRows('w1', '瓶', [])).toEqual([{ warehouse_id: 'w1', unit: '瓶', cost_price: 0, cost_amount: 0, stock_num: 0 }])
  })
})
