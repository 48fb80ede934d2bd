import { describe, expect, it } from 'vitest'
import { formatMultiUnitQty, formatUnitQty, getStorePrice, splitUnitQty, toBaseQty, toUnitQty } from '@/utils/unit'

const UNITS = [
  { unit: '瓶', scale: 1 },
  { unit: '箱', scale: 12, desc: '(=12瓶)' },
]

describe('mixed-unit text', () => {
  it.each([
    [27, '2箱3瓶'],
    [-27, '-2箱3瓶'],
    [27.5, '2箱3.5瓶'],
    [24, '2箱'],
    [0, '0瓶'],
    [5, '5瓶'],
    [1 / 3, '0.33瓶'],
  ])('formatMultiUnitQty(%s) = %s', (qty, text) => {
    expect(formatMultiUnitQty(qty, UNITS)).toBe(text)
  })

  it.each([
    [27, '瓶', UNITS, '27瓶'],
    [27, '箱', UNITS, '2箱3瓶'],
    [27, '盒', UNITS, '27盒'],
    [0, '箱', UNITS, '0箱'],
    [3, '件', [], '3件'],
  ])('formatUnitQty(%s, %s) = %s', (qty, unit, list, text) => {
    expect(formatUnitQty(qty, list, unit)).toBe(text)
  })

  it('splits largest first, the smallest unit taking the fraction; the order of the list does not matter', () => {
    const reversed = [...UNITS].reverse()
    expect(splitUnitQty(-27.5, reversed, '瓶')).toEqual([
      { unit: '箱', scale: 12, value: -2 },
      { unit: '瓶', scale: 1, value: -3.5 },
    ])
    expect(splitUnitQty(Number.NaN, UNITS, '瓶')).toEqual([{ unit: '瓶', scale: 1, value: 0 }])
    expect(splitUnitQty(7, [], '件')).toEqual([{ unit: '件', scale: 1, value: 7 }])
  })
})

describe('unit conversion', () => {
  it.each([
    [toUnitQty, 30, '箱', 2.5],
    [toBaseQty, 2.5, '箱', 30],
    [toUnitQty, 10, '箱', 0.833],
    [toUnitQty, 7, '', 7],
    [toBaseQty, 0, '盒', 0],
  ])('%o(%s, %s) = %s', (fn, qty, unit, result) => {
    expect(fn(qty, unit, UNITS)).toBe(result)
  })

  it('refuses a unit outside the list, naming it', () => {
    expect(() => toUnitQty(30, '盒', UNITS)).toThrow('单位不存在：盒')
    expect(() => toBaseQty(1, '盒', UNITS)).toThrow('单位不存在：盒')
  })
})

describe('store price', () => {
  it.each([
    [{ store_prices: [{ price: 1200, scale: 12 }] }, 1, 100],
    [{ store_prices: [{ price: 1200, scale: 12 }] }, 12, 1200],
    [{ store_prices: [{ price: 100 }] }, 3, 300],
    [{ store_prices: [{ price: 1000, scale: 3 }] }, 3, 1000],
    [{ store_prices: [] }, 12, 0],
    [{}, 1, 0],
  ])('%j for scale %s is %s fen', (goods, scale, price) => {
    expect(getStorePrice(goods, scale)).toBe(price)
  })
})
