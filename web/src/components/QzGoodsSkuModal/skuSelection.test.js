import { describe, expect, it } from 'vitest'
import { buildLine, collect, initialSkus, newSelection, resolvePrices, valueDisabled } from './skuSelection'

const bottles = {
  _id: 'g1',
  name: '可乐',
  unit: '瓶',
  price: 200,
  bid_price: 120,
  unit_list: [
    { unit: '瓶', scale: 1 },
    { unit: '箱', scale: 12 },
  ],
  sku_datas: [{ sku_id: 'k1', name: '', skus: [], unit: '瓶', price: 200, bid_price: 120 }],
}

const shirts = {
  _id: 'g2',
  unit: '件',
  sku_diff_price: true,
  spec_list: [
    { name: '颜色', values: ['红', '蓝'] },
    { name: '尺码', values: ['S', 'M'] },
  ],
  unit_list: [{ unit: '件', scale: 1 }],
  sku_datas: [
    { sku_id: 'a', name: '红/S', skus: ['红', 'S'], unit: '件', price: 100 },
    { sku_id: 'b', name: '蓝/M', skus: ['蓝', 'M'], unit: '件', price: 120 },
  ],
}

describe('SKU selection', () => {
  it('prices a unit without a price row from the goods price × its scale', () => {
    const sel = resolvePrices(bottles, newSelection(bottles, { unit: '箱', scale: 12 }))
    expect(sel).toMatchObject({ matched: true, sku_id: '', price: 2400, bid_price: 1440 })
    expect(resolvePrices(bottles, newSelection(bottles))).toMatchObject({ sku_id: 'k1', price: 200 })
    expect(resolvePrices(bottles, newSelection(bottles, { unit: '桶' })).matched).toBe(false)
  })

  it('matches a row by its values and unit', () => {
    const sel = newSelection(shirts, { skus: ['蓝', 'M'] })
    expect(resolvePrices(shirts, sel)).toMatchObject({ sku_id: 'b', price: 120 })
    expect(initialSkus(shirts)).toEqual(['红', 'S'])
    expect(initialSkus({ spec_list: [{ name: 'x', values: [] }] })).toEqual([''])
  })

  it('leaves a combination without its own row unmatched, never priced from another one', () => {
    const chosen = newSelection(shirts, { skus: ['蓝', 'M'] })
    resolvePrices(shirts, chosen)
    chosen.skus = ['红', 'M']
    expect(resolvePrices(shirts, chosen)).toMatchObject({ matched: false, sku_id: '', price: 0 })
  })

  it('prices an auxiliary unit of a combination from its base row, and costs a unit at the goods cost × scale', () => {
    const boxed = { ...shirts, cost_price: 50, unit_list: [{ unit: '件', scale: 1 }, { unit: '箱', scale: 10 }] }
    const box = resolvePrices(boxed, newSelection(boxed, { skus: ['蓝', 'M'], unit: '箱', scale: 10 }))
    expect(box).toMatchObject({ matched: true, sku_id: 'b', price: 1200, cost_price: 500 })
    expect(resolvePrices(boxed, newSelection(boxed, { skus: ['蓝', 'M'] }))).toMatchObject({ sku_id: 'b', cost_price: 50 })
  })

  it.each([
    ['nothing chosen: any row with the value', ['', ''], 1, 'M', false],
    ['only this group chosen', ['', 'S'], 1, 'M', false],
    ['this group chosen, another not', ['', 'S'], 1, 'M', false],
    ['every group chosen: 红/M has no row', ['红', 'S'], 1, 'M', true],
    ['every group chosen: 红/S exists', ['红', 'M'], 1, 'S', false],
    ['this group empty: the row fills the gap', ['红', ''], 1, 'M', true],
    ['this group empty: 蓝 then M', ['蓝', ''], 1, 'M', false],
  ])('%s', (_, skus, group, value, disabled) => {
    expect(valueDisabled(shirts, { skus }, group, value)).toBe(disabled)
  })

  it('never disables values of goods without per-SKU prices', () => {
    expect(valueDisabled({ ...shirts, sku_diff_price: false }, { skus: ['红', 'S'] }, 1, 'M')).toBe(false)
  })

  it('collects: 加入 twice gives one line of 2, 赠品 a separate line at 0', () => {
    const sel = resolvePrices(bottles, newSelection(bottles))
    const line = () => buildLine(bottles, sel, 850)
    let lines = collect([], line())
    lines = collect(lines, line())
    lines = collect(lines, { ...line(), goods_price: 0, main_price: 0, gift: true })
    expect(lines.map((l) => [l.goods_num, l.goods_price, l.gift])).toEqual([
      [2, 8.5, false],
      [1, 0, true],
    ])
    expect(line()).toMatchObject({ _id: 'g1', sku_id: 'k1', unit: '瓶', scale: 1, spec: '', main_price: 850, goods_price: 8.5, goods_num: 1 })
    expect(line()).not.toHaveProperty('sku_datas')
  })
})
