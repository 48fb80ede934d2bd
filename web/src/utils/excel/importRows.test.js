import { describe, expect, it } from 'vitest'
import { mapRows, parseUnitText, validateRows } from './importRows'

const GOODS_RULES = {
  商品编号: { name: 'code', type: 'any', goodsLevel: true },
  商品名称: { name: 'name', type: 'any', goodsLevel: true },
  规格型号: { name: 'spec', type: 'any' },
  单位: { name: 'unit', type: 'any' },
  批发价: { name: 'price', required: true, type: 'number', message: '批发价必须是数字', goodsLevel: true },
  状态: { name: 'state', type: 'enum', enum: ['启用', '停用', ''], message: '状态只能是启用或停用' },
}

const row = (name, unit, spec = '', price = 2.5) => ({ 商品名称: name, 规格型号: spec, 单位: unit, 批发价: price, 状态: '' })
const sub = (unit, spec = '') => ({ ...row('', unit, spec), 批发价: '' })

describe('unit texts', () => {
  it.each([
    ['瓶', { unit: '瓶', scale: 1, baseUnit: '' }],
    ['  箱(=12瓶) ', { unit: '箱', scale: 12, baseUnit: '瓶' }],
    ['箱（=12瓶）', { unit: '箱', scale: 12, baseUnit: '瓶' }],
    ['箱 ( = 2.5 kg )', { unit: '箱', scale: 2.5, baseUnit: 'kg' }],
    ['瓶(大)', { unit: '瓶(大)', scale: 1, baseUnit: '' }],
    ['', { unit: '', scale: 1, baseUnit: '' }],
  ])('%j is read as %j', (value, parsed) => expect(parseUnitText(value)).toEqual(parsed))

  it.each(['箱(=0瓶)', '箱(=瓶)', '箱(=12)', '(=12瓶)', '箱(=12瓶', '箱(=-1瓶)', '箱（= x瓶）'])('%j is a format error', (value) => {
    expect(() => parseUnitText(value)).toThrow(`单位【${value.trim()}】格式错误（应为：单位名(=换算数量基础单位)，例如：箱(=12瓶)）`)
  })
})

describe('goods sheet rows', () => {
  it.each([
    ['units and specs of two goods pass', [row('可乐', '瓶'), sub('箱(=12瓶)'), row('T恤', '件', '中号'), sub('箱(=20件)', '中号'), sub('件', '大号'), sub('箱(=20件)', '大号')], []],
    ['a repeated spec and unit', [row('可乐', '瓶'), sub('箱(=12瓶)'), sub('箱(=12瓶)')], ['数据校验错误：第【5】行，规格型号【】+ 单位【箱】重复（第【4】行已存在）']],
    ['a goods row in a converted unit', [row('可乐', '箱(=12瓶)')], ['数据校验错误：第【3】行，该行是商品基础单位行，单位只能填【瓶】（其他单位请填在后续行，写法：箱(=12瓶)）']],
    ['a blank spec in a group of two specs', [row('T恤', '件', '中号'), sub('件', '大号'), sub('箱(=20件)')], ['数据校验错误：第【5】行，规格型号不能为空（多规格商品的每个单位行都需单独填写规格型号）']],
    ['a sheet starting with a sub-row', [sub('瓶'), row('可乐', '瓶')], ['数据校验错误：第【3】行，商品名称不能为空（子规格行之前必须存在商品行）']],
    ['a row without a unit', [row('可乐', '瓶'), sub('')], ['数据校验错误：第【4】行，单位不能为空（每个单位行都需单独填写，多单位请写为：箱(=12瓶)）']],
    ['a bad conversion', [row('可乐', '瓶'), sub('箱(=0瓶)')], ['数据校验错误：第【4】行，单位【箱(=0瓶)】格式错误（应为：单位名(=换算数量基础单位)，例如：箱(=12瓶)）']],
    [
      'every bad row is named, each with its first fault, goods-level rules only on goods rows',
      [row('可乐', '瓶', '', '贵'), sub('箱(=12瓶)'), { ...row('雪碧', '瓶', '', ''), 状态: '删除' }, row('芬达', '罐')],
      [
        '数据校验错误：第【3】行，[批发价]：批发价必须是数字',
        '数据校验错误：第【5】行，[批发价]：批发价必须是数字; [状态]：状态只能是启用或停用',
      ],
    ],
  ])('%s', async (_, rows, faults) => {
    expect(await validateRows(rows, GOODS_RULES, { goodsRows: true })).toEqual(faults)
  })

  it('other sheets get only their column rules, so a customer sheet without goods columns can pass', async () => {
    const rules = { 客户名称: { name: 'name', required: true, message: '客户名称不能为空' } }
    const rows = [{ 客户名称: '张三' }, { 客户名称: '' }]
    expect(await validateRows(rows, rules)).toEqual(['数据校验错误：第【4】行，[客户名称]：客户名称不能为空'])
  })
})

describe('mapping', () => {
  it('keeps ruled columns under their names, through their formatter', () => {
    const rules = {
      商品名称: { name: 'name' },
      批发价: { name: 'price', formatter: (header, value, rule, source) => `${header}:${value}:${rule.name}:${source.单位}` },
    }
    expect(mapRows([{ 商品名称: '可乐', 批发价: 2.5, 单位: '瓶', 备注: 'x' }], rules)).toEqual([{ name: '可乐', price: '批发价:2.5:price:瓶' }])
  })
})
