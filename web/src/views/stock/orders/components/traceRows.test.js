import { describe, expect, it } from 'vitest'
import {
  appendSerials,
  batchEntries,
  daysLeft,
  fillOldestFirst,
  generateSerials,
  newBatchRow,
  serialFault,
  splitSerials,
} from './traceRows'

const bottles = { unit: '瓶', unitList: [{ unit: '瓶', scale: 1 }] }
const batches = [10, 10, 10].map((quantity, i) => ({ _id: `b${i}`, bn: `B${i}`, quantity, expire_date: 0 }))

describe('batch rows', () => {
  it.each([
    [25, [10, 10, 5]],
    [5, [5, 0, 0]],
    [40, [10, 10, 10]],
  ])('a stock-out of %i fills the oldest batches first: %j', (quantity, filled) => {
    expect(fillOldestFirst(batches, quantity, bottles).map((row) => row.quantity)).toEqual(filled)
  })

  it('hands back only the batches that move, by their ids, in base units', () => {
    const rows = fillOldestFirst(batches, 5, bottles)
    expect(batchEntries(rows, bottles)).toEqual({
      quantity: 5,
      list: [{ bn: 'B0', bn_id: 'b0', prod_date: '', expire_date: 0, period_num: 0, quantity: 5, unit: '瓶' }],
    })
  })

  it('offers whole cases of a batch counted in bottles, and converts them back', () => {
    const cases = { unit: '箱', unitList: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 6 }] }
    const [row] = fillOldestFirst([{ _id: 'b', bn: 'B', quantity: 7 }], 3, cases)
    expect(row.quantity).toBe(1)
    expect(batchEntries([row], cases).list[0].quantity).toBe(6)
  })

  it('starts a stock-in batch today with a year of shelf life', () => {
    const now = new Date(2026, 11, 13, 9).getTime()
    expect(newBatchRow(12, '瓶', now)).toMatchObject({ bn: '20261213', period_num: 365, quantity: 12, expire_date: now + 365 * 86400000 })
  })

  it.each([
    ['nothing entered', [{ bn: 'A', quantity: 0 }], {}, '批次总数量必须大于0'],
    ['a batch without a number', [{ bn: 'A', quantity: 1 }, { bn: ' ', quantity: 2 }], {}, '#2：批次号不能为空'],
    ['half a bottle', [{ bn: 'A', quantity: 1.5 }], {}, '#1：批次数量需为整数，请调整数量或录入单位'],
    ['over the order', [{ bn: 'A', quantity: 6 }], { maxQuantity: 5 }, '总数量不能超过 5 瓶'],
  ])('refuses %s', (_, rows, extra, error) => {
    expect(batchEntries(rows, { ...bottles, ...extra })).toEqual({ error })
  })

  it.each([
    [undefined, '-'],
    [Date.now() - 1000, 0],
    [Date.now() + 36 * 3600000, 2],
  ])('days left until %s: %s', (expire, days) => expect(daysLeft(expire)).toBe(days))
})

describe('serial numbers', () => {
  it('adds each pasted serial number once, and nothing the second time', () => {
    const list = []
    expect(splitSerials('A1，A2\nA1, ,A3\r\n')).toEqual(['A1', 'A2', 'A1', 'A3'])
    expect(appendSerials(list, splitSerials('A1，A2\nA1'))).toBe(2)
    expect(list.map((item) => item.sn)).toEqual(['A1', 'A2'])
    expect(appendSerials(list, splitSerials('A1，A2\nA1'))).toBe(0)
  })

  it.each([
    ['SN', 8, 3, ['SN8', 'SN9', 'SN10']],
    ['', 98, 2, ['98', '99']],
    ['SN', 0, 3, null],
    ['SN', undefined, 3, null],
    ['SN', 1, 0, null],
  ])('generates %s from %s, %s of them', (prefix, start, count, serials) => {
    expect(generateSerials(prefix, start, count)).toEqual(serials)
  })

  const list = (...sns) => sns.map((sn) => ({ sn, remark: '' }))
  it.each([
    ['an empty list', list(), true, '请添加序列号'],
    ['an empty number', list('A', ''), false, '#2：序列号不能为空'],
    ['a repeated number', list('A', 'B', 'A'), false, '#3：序列号重复：A'],
    ['more than the stock-out', list('A', 'B', 'C', 'D'), true, '最多允许添加 3 个序列号'],
    ['more than the stock-in (the form checks)', list('A', 'B', 'C', 'D'), false, ''],
  ])('%s', (_, serials, outstock, fault) => expect(serialFault(serials, { outstock, quantity: 3 })).toBe(fault))
})
