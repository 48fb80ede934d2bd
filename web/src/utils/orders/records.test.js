import { describe, expect, it } from 'vitest'
import { linesFromFen, linesToSave, ordersFromFen, ordersToSave, partyDiscountRate } from './records'

describe('order records between fen and yuan', () => {
  it('a hidden cost_price and a custom *_price survive repeated load–save round trips', () => {
    let wire = [
      { goods_name: 'A', goods_cnt: 2, goods_price: 1234.5, total_money: 2469, cost_price: 800.1, box_price: 7, sku_diff_price: true, __max_goods_cnt: 3 },
    ]
    for (let i = 0; i < 5; i++) wire = linesToSave(linesFromFen(wire))
    expect(wire).toEqual([{ goods_name: 'A', goods_cnt: 2, goods_price: 1234.5, total_money: 2469, cost_price: 800.1, box_price: 7, sku_diff_price: true }])
  })

  it('saving drops empty lines and working keys (also in serial and batch entries) and makes the quantity a number', () => {
    const saved = linesToSave([
      { goods_name: 'A', goods_cnt: '3', goods_price: 1.5, snlist: [{ sn: 'x', __row: 1 }], bnlist: [{ bn: 'b', __k: 2 }], __triggerField: 'goods_cnt' },
      { goods_name: '', goods_cnt: 0 },
    ])
    expect(saved).toEqual([{ goods_name: 'A', goods_cnt: 3, goods_price: 150, snlist: [{ sn: 'x' }], bnlist: [{ bn: 'b' }] }])
  })

  it('the header converts its six money fields and the fee list both ways; older spellings are read', () => {
    const form = ordersFromFen({
      receiver: { name: '老客户' },
      sale_manid: 'm1',
      orders_remark: '备注',
      goods_total_money: 10000,
      orders_extend_fee: 500,
      orders_discount_money: 1000,
      orders_total_money: 9500,
      settle_money: 300,
      orders_extend_fees: [{ name: '运费', fee: 500 }],
      orders_goods: [{ goods_price: 100 }],
    })
    expect(form).toMatchObject({ store: { name: '老客户' }, create_mid: 'm1', remark: '备注', goods_total_money: 100, orders_extend_fee: 5, orders_discount_money: 10, orders_total_money: 95, settle_money: 300 })
    expect(form.orders_goods).toEqual([{ goods_price: 100 }])
    const saved = ordersToSave(form, [])
    expect(saved).toMatchObject({ goods_total_money: 10000, orders_extend_fee: 500, orders_discount_money: 1000, orders_total_money: 9500, orders_extend_fees: [{ name: '运费', fee: 500 }] })
  })

  it.each([
    [{ sale_grade: 0 }, 0],
    [{ sale_grade: 1 }, 85],
    [{ sale_grade: 2 }, 90],
    [{ sale_grade: 3 }, 95],
    [{ sale_grade: 9, sale_discount_rate: 8.8 }, 88],
    [{ sale_grade: 9, sale_discount_rate: '' }, 0],
    [{ sale_grade: 9, sale_discount_rate: 8.8888 }, 88.888],
  ])('party rate of %j is %d', (store, rate) => expect(partyDiscountRate(store)).toBe(rate))
})
