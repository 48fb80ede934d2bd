import { describe, expect, it } from 'vitest'
import { chosenPrice, initialChip, levelPrice, partyDiscountRate, priceChips, withLevelPrice } from './levelPrice'

const customer = (rate) => ({ type: 'store', _id: 's1', discount_rate: rate })

describe('party discount rate by price level', () => {
  it.each([
    [{ sale_grade: 1 }, 85],
    [{ sale_grade: 2 }, 90],
    [{ sale_grade: 3 }, 95],
    [{ sale_grade: 9, sale_discount_rate: 8.8 }, 88],
    [{ sale_grade: 9, sale_discount_rate: '' }, 0],
    [{ sale_grade: 0, sale_discount_rate: 8 }, 0],
    [{}, 0],
    [null, 0],
  ])('%j → %d', (party, rate) => expect(partyDiscountRate(party)).toBe(rate))
})

describe('level price of a sales line', () => {
  const goods = { _id: 'g', price: 1000 }
  it.each([
    ['level 1 on 10.00', goods, 85, {}, 850],
    ['level 1 on 9.99 keeps a tenth of a fen', { price: 999 }, 85, {}, 849.15],
    ['level 9 at 8.8', goods, 88, {}, 880],
    ['standard level: no level price', goods, 0, {}, undefined],
    ['purchase lines are never discounted', goods, 85, { priceName: 'bid_price' }, undefined],
    ['a store price wins over the rate', { ...goods, is_store_price: true, store_prices: [{ price: 1200, scale: 12 }] }, 85, {}, 100],
    ['a store price follows the unit', { ...goods, is_store_price: true, store_prices: [{ price: 1200, scale: 12 }] }, 0, { scale: 12 }, 1200],
    ['the chosen unit price is discounted', goods, 85, { price: 12000, scale: 12 }, 10200],
  ])('%s', (_, g, rate, options, expected) => expect(levelPrice(g, customer(rate), options)).toBe(expected))

  it('sets main_price only when the row has none and a level applies', () => {
    expect(withLevelPrice({ price: 1000 }, customer(85))).toEqual({ price: 1000, main_price: 850 })
    expect(withLevelPrice({ price: 1000, main_price: 700 }, customer(85)).main_price).toBe(700)
    expect(withLevelPrice({ price: 1000 }, customer(0))).not.toHaveProperty('main_price')
    expect(withLevelPrice({ price: 1000 }, null)).not.toHaveProperty('main_price')
  })
})

describe('price chips of the SKU dialog', () => {
  const sel = (prices) => ({ scale: 1, price: 0, market_price: 0, bid_price: 0, cost_price: 0, ...prices })
  const show = (chips) => chips.map((c) => `${c.type}:${c.price}`)

  it.each([
    ['level 1, 10.00: dp is 8.50 and chosen', {}, sel({ price: 1000 }), 85, ['xp:1000', 'dp:850'], 'dp', 850],
    ['no discount, no retail, no last price: xp only', {}, sel({ price: 1000 }), 0, ['xp:1000'], 'xp', 1000],
    ['level 1, 9.99', {}, sel({ price: 999 }), 85, ['xp:999', 'dp:849.15'], 'dp', 849.15],
    [
      'retail and last price (per base unit × scale)',
      { last_price: 95 },
      sel({ price: 1200, market_price: 1500, scale: 12 }),
      0,
      ['mp:1500', 'xp:1200', 'lp:1140'],
      'xp',
      1200,
    ],
    [
      'store price 12.00 per 箱 of 12, picked as 瓶',
      { is_store_price: true, store_prices: [{ price: 1200, scale: 12 }] },
      sel({ price: 200 }),
      85,
      ['xp:200', 'dp:170', 'sp:100'],
      'sp',
      100,
    ],
    [
      'store price 12.00 per 箱 of 12, picked as 箱',
      { is_store_price: true, store_prices: [{ price: 1200, scale: 12 }] },
      sel({ price: 2400, scale: 12 }),
      0,
      ['xp:2400', 'sp:1200'],
      'sp',
      1200,
    ],
  ])('%s', (_, goods, selection, rate, chips, first, price) => {
    const list = priceChips(goods, selection, customer(rate), 'price')
    expect(show(list)).toEqual(chips)
    const type = initialChip(goods, customer(rate), 'price')
    expect(type).toBe(first)
    expect(chosenPrice(list, type, selection, 'price')).toBe(price)
  })

  it('purchase and cost chips, and no chips for other fields', () => {
    const s = sel({ price: 300, bid_price: 200, cost_price: 150 })
    expect(show(priceChips({ last_bid_price: 190 }, s, null, 'bid_price'))).toEqual(['jp:200', 'lp:190'])
    expect(show(priceChips({}, s, null, 'cost_price'))).toEqual(['cp:150', 'jp:200', 'xp:300'])
    expect(priceChips({}, s, null, 'min_price')).toEqual([])
    expect(initialChip({}, null, 'min_price')).toBe('mp')
    expect(chosenPrice([], 'mp', { min_price: 90 }, 'min_price')).toBe(90)
  })
})
