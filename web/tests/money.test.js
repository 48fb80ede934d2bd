import { describe, expect, it } from 'vitest'
import {
  calcRate,
  cent2yuanToFixed,
  centsToYuan,
  mapMoneyFields,
  roundTo,
  toBigMoney,
  toFixed,
  yuanToCents,
} from '@/utils/money'

describe('money conversions', () => {
  it.each([
    ['centsToYuan', centsToYuan, [1], 0.01],
    ['centsToYuan', centsToYuan, [null], 0],
    ['centsToYuan', centsToYuan, [123456], 1234.56],
    ['yuanToCents', yuanToCents, [0.1], 10],
    ['yuanToCents', yuanToCents, [12.3456], 1234.6],
    ['yuanToCents', yuanToCents, [0.29], 29],
    ['cent2yuanToFixed', cent2yuanToFixed, [1], '0.01'],
    ['cent2yuanToFixed', cent2yuanToFixed, [5], '0.05'],
    ['cent2yuanToFixed', cent2yuanToFixed, [1234], '12.34'],
    ['cent2yuanToFixed', cent2yuanToFixed, [1234.5], '12.345'],
    ['toFixed', toFixed, [null], '0.00'],
    ['toFixed', toFixed, [1.5], '1.50'],
    ['toFixed', toFixed, [2], '2.00'],
    ['toFixed', toFixed, [1.235], '1.235'],
    ['toFixed', toFixed, [1.2345], '1.235'],
    ['roundTo', roundTo, [1.0005], 1.001],
    ['roundTo', roundTo, ['', 2], 0],
    ['calcRate', calcRate, [1, 0], 0],
    ['calcRate', calcRate, [1, 3], 33.33],
    ['calcRate', calcRate, [null, 3], 0],
  ])('%s(%j)', (_, fn, args, expected) => {
    expect(fn(...args)).toBe(expected)
  })

  it('mapMoneyFields changes only money keys, in place, and recurses into lists only', () => {
    const line = { goods_price: 100, goods_cnt: 2, total_amount: 250, sub: { price: 300 } }
    expect(mapMoneyFields(line, centsToYuan)).toBe(line)
    expect(line).toEqual({ goods_price: 1, goods_cnt: 2, total_amount: 2.5, sub: { price: 300 } })

    const lists = [[{ money: 500 }], { pay_money: 100 }]
    mapMoneyFields(lists, centsToYuan)
    expect(lists).toEqual([[{ money: 5 }], { pay_money: 1 }])

    const untouched = { price: 1 }
    expect(mapMoneyFields(untouched)).toEqual({ price: 1 })
  })
})

describe('toBigMoney', () => {
  it.each([
    [0, '零元整'],
    [100, '壹佰元整'],
    [1234.5, '壹仟贰佰叁拾肆元伍角'],
    [10010, '壹万零壹拾元整'],
    [100000001.23, '壹亿零壹元贰角叁分'],
    [-3.06, '欠叁元陆分'],
    // Digits from the integer amount: binary floating point would give 肆角陆分玖厘 and 伍角捌分.
    [0.47, '肆角柒分'],
    [0.59, '伍角玖分'],
    [1.005, '壹元伍厘'],
    [1000000, '壹佰万元整'],
    ['', '零元整'],
  ])('%s → %s', (amount, expected) => {
    expect(toBigMoney(amount)).toBe(expected)
  })
})
