import { describe, expect, it } from 'vitest'
import { applyParsedAddress } from '@/components/QzDeliverModal/deliverInfo'
import { applyTotals } from '@/utils/orders'
import {
  bizInfoOf,
  defaultSalesForm,
  levelDiscount,
  loadRecord,
  remainingLines,
  toPayload,
} from './salesForm'

const NOW = 1765600000000

describe('price level of the customer', () => {
  it.each([
    [{ sale_grade: 0, sale_discount_rate: 10 }, 0, 0],
    [{ sale_grade: 1 }, 8.5, 85],
    [{ sale_grade: 2 }, 9, 90],
    [{ sale_grade: 3 }, 9.5, 95],
    [{ sale_grade: 9, sale_discount_rate: 8.8 }, 8.8, 88],
    [{ sale_grade: 9, sale_discount_rate: '' }, 0, 0],
    [{ sale_grade: 9, sale_discount_rate: 7.4567 }, 7.4567, 74.567],
  ])('%o gives %s 折 and a party rate of %s', (store, discount, rate) => {
    expect(levelDiscount(store)).toBe(discount)
    const info = bizInfoOf({ store_id: 's1', store: { name: 'A', ...store } })
    expect(info).toEqual({ _id: 's1', name: 'A', discount_rate: rate, type: 'store' })
  })
})

describe('order total and the whole-order discount', () => {
  it.each([
    // goods, fee, discount → discount after the cap, total
    [100, 5, 10, 10, 95],
    [100, 5, 150, 100, 5],
    [100, 0, -3, 0, 100],
    [-20, 5, 10, 0, -15],
    [0.1, 0.2, 0, 0, 0.3],
    [33.3335, 0, 0, 0, 33.334],
  ])('goods %s, fee %s, discount %s → discount %s, total %s', (goods, fee, discount, capped, total) => {
    const form = { goods_total_money: goods, goods_original_money: goods, orders_extend_fee: fee, orders_discount_money: discount }
    applyTotals(form)
    expect(form.orders_discount_money).toBe(capped)
    expect(form.orders_total_money).toBe(total)
  })

  it('holds the discount within the goods total whenever the lines change', () => {
    const form = { ...defaultSalesForm('', NOW), orders_extend_fee: 5, orders_discount_money: 10 }
    applyTotals(form, { goodsTotalCount: 4, goodsTotalMoney: 100, goodsOriginalMoney: 120, goodsDiscountMoney: 20 })
    expect(form).toMatchObject({ goods_total_count: 4, goods_discount_money: 20, orders_discount_money: 10, orders_total_money: 95 })
    applyTotals(form, { goodsTotalCount: 1, goodsTotalMoney: 6, goodsOriginalMoney: 6, goodsDiscountMoney: 0 })
    expect(form).toMatchObject({ goods_total_count: 1, orders_discount_money: 6, orders_total_money: 5 })
  })
})

describe('advance order lines still to sell', () => {
  it('takes off what was sold and drops lines sold out', () => {
    const lines = [
      { goods_name: 'a', goods_cnt: 10, sales_goods_cnt: 7 },
      { goods_name: 'b', goods_cnt: 4, sales_goods_cnt: 4 },
      { goods_name: 'c', goods_cnt: 2, sales_goods_cnt: 5 },
      { goods_name: 'd', goods_cnt: 1.5 },
      { goods_name: 'e', goods_cnt: 0.3, sales_goods_cnt: 0.1 },
    ]
    expect(remainingLines(lines).map((line) => [line.goods_name, line.goods_cnt])).toEqual([
      ['a', 3],
      ['d', 1.5],
      ['e', 0.2],
    ])
  })
})

describe('loading a stored order into the form', () => {
  const stored = {
    _id: 'o1',
    orders_no: 'XS20261213001',
    orders_date: 1700000000000,
    store_id: 's1',
    store: { _id: 's1', name: '客户甲', sale_grade: 1, contact: '张三' },
    create_mid: '',
    sale_manid: 'm7',
    create_mname: '李四',
    create_uname: '王五',
    remark: '',
    orders_remark: '老备注',
    create_remark: '内部',
    orders_extend_fees: [{ fee: 500 }],
    goods_total_count: 3,
    goods_original_money: 12000,
    goods_discount_money: 2000,
    goods_total_money: 10000,
    orders_extend_fee: 500,
    orders_discount_money: 1000,
    orders_total_money: 9500,
    deliver_type: 2,
    orders_goods: [{ goods_name: 'a', goods_price: 1000, line_id: 'l1', stock_cnt: 0, sales_goods_cnt: 0 }],
  }

  it.each([
    ['stored', 1700000000000, 'XS20261213001', '内部', [{ fee: 5 }]],
    ['held', NOW, '', '内部', [{ fee: 5 }]],
    ['', NOW, '', '', []],
  ])('keep "%s" takes over date %s, number %s, internal remark %s and fees %o', (keep, date, number, internal, fees) => {
    const form = defaultSalesForm('我', NOW)
    loadRecord(form, stored, { keep })
    expect([form.orders_date, form.orders_no, form.create_remark, form.orders_extend_fees]).toEqual([date, number, internal, fees])
    expect(form.store_id).toBe('s1')
    expect(form.store).toMatchObject({ name: '客户甲', contact: '张三', sale_grade: 1, sale_discount_rate: 10, telephone: '' })
    expect(form.remark).toBe('老备注')
    expect(form.create_mid).toBe('m7')
    expect(form.create_uname).toBe('王五')
    expect(form.goods_original_money).toBe(120)
    expect([form.goods_total_money, form.orders_extend_fee, form.orders_discount_money, form.orders_total_money]).toEqual([100, 5, 10, 95])
    expect(form.deliver_type).toBe(2)
  })

  it('hands back the lines in fen, without the back end\'s keys for a new document', () => {
    const kept = loadRecord(defaultSalesForm('', NOW), stored, { keep: 'stored' })
    expect(kept[0]).toMatchObject({ goods_price: 1000, line_id: 'l1' })
    const fresh = loadRecord(defaultSalesForm('', NOW), stored, { fresh: true })
    expect(fresh[0]).toEqual({ goods_name: 'a', goods_price: 1000 })
  })

  it('shows the older receiver when the customer copy has no name', () => {
    const form = defaultSalesForm('', NOW)
    loadRecord(form, { receiver_id: 'r1', store: { name: '' }, receiver: { _id: 'r1', name: '老客户' } })
    expect(form.store_id).toBe('r1')
    expect(form.store.name).toBe('老客户')
    expect(form.deliver_type).toBe(0)
  })
})

describe('save payload', () => {
  it('sends the six header amounts in fen and the rest as it is', () => {
    const form = {
      ...defaultSalesForm('我', NOW),
      store_id: 's1',
      goods_total_money: 100.1,
      goods_original_money: 120.005,
      goods_discount_money: 19.905,
      orders_extend_fee: 5,
      orders_discount_money: 10.1,
      orders_total_money: 95,
      orders_extend_fees: undefined,
    }
    const withFees = { ...form, orders_extend_fees: [{ fee: 2.5 }] }
    const lines = [{ goods_name: 'a', goods_price: 1000 }]
    const data = toPayload(form, lines, 'p1')
    expect(data).toMatchObject({
      goods_total_money: 10010,
      goods_original_money: 12000.5,
      goods_discount_money: 1990.5,
      orders_extend_fee: 500,
      orders_discount_money: 1010,
      orders_total_money: 9500,
      orders_extend_fees: [],
      prepare_id: 'p1',
      orders_goods: lines,
      create_uname: '我',
    })
    expect(form.goods_total_money).toBe(100.1)
    expect(toPayload(form, lines)).not.toHaveProperty('prepare_id')
    expect(toPayload(withFees, lines).orders_extend_fees).toEqual([{ fee: 250 }])
  })
})

describe('address parser result', () => {
  it('fills what the parser found and keeps the rest', () => {
    const store = { contact: '旧', telephone: '010-1', address: '旧地址', regions: [], regioncode: '' }
    applyParsedAddress(store, { name: '', mobile: '', phone: '021-88', province: '安徽省', city: '合肥市', area: '蜀山区', details: '长江路1号', code: '340104' })
    expect(store).toEqual({ contact: '旧', telephone: '021-88', address: '长江路1号', regions: ['安徽省', '合肥市', '蜀山区'], regioncode: '340104' })
  })
})
