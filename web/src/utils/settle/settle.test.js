import { describe, expect, it } from 'vitest'
import { appendLines, clampLine, lineFromOrder, prependSettleMoney, spreadAmount } from './lines'
import { amountOf, blurAmount, blurDiscount, checkLines, checkTotals, clearDiscount, settleTypesFor, toDocument } from './form'
import { balanceSides, checkChargeoff, chargeoffSides, toChargeoffDocument } from './chargeoff'

// Open amounts in fen, as the order lists answer them.
const order = (id, open, extra = {}) => ({ _id: id, orders_no: `XS${id}`, orders_date: 1, orders_total_money: open, unsettle_money: open, ...extra })
const linesOf = (...opens) => opens.map((open, i) => lineFromOrder(order(`o${i}`, open), 'sales'))
const values = (lines) => lines.map((line) => line.inputValue)
const marks = (lines) => lines.map((line) => line.error)

describe('settlement lines', () => {
  it('builds a line from a picked order and puts negative open amounts first, in order', () => {
    const line = lineFromOrder(
      order('a', 12345.6, { goods_total_count: 3, orders_total_money: 20000, settle_money: 5000, settle_discount_money: 1000, settle_chargeoff_money: 1654.4, settle_state: 1 }),
      'sales',
    )
    expect(line).toMatchObject({ orders_id: 'a', orders_type: 'sales', orders_goods_cnt: 3, settled_money: 7654.4, unsettle_money: 12345.6, inputValue: 123.456, settled_state: 1 })
    expect(lineFromOrder(order('b', 100, { total_goods_count: 7 })).orders_goods_cnt).toBe(7)

    const merged = appendLines(linesOf(100, -50), [lineFromOrder(order('c', 30), 'sales'), lineFromOrder(order('d', -20), 'sales')])
    expect(merged.map((item) => item.unsettle_money)).toEqual([-50, -20, 100, 30])
  })

  it.each([
    // open (fen), typed (yuan) → kept (yuan), corrected
    [10000, 150, 100, true],
    [10000, 99.999, 99.999, false],
    [10000, -5, 0, false],
    [10000, 0.1 + 0.2, 0.3, false],
    [-3000, 10, -30, true],
    [-3000, -30, -30, true],
    [12345.6, 123.457, 123.456, true],
  ])('clamps a line with %j fen open typed as %j to %j', (open, typed, kept, corrected) => {
    const [line] = linesOf(open)
    line.inputValue = typed
    expect(clampLine(line)).toEqual({ inputValue: kept, corrected })
  })

  it.each([
    // open amounts (fen), spread (yuan) → values, marked
    [[3000], 30, [30], [false]],
    [[5000, 2000], 30, [30, 0], [false, true]],
    [[5000, 2000], 70, [50, 20], [false, false]],
    [[5000, 2000, 1000], 50, [50, 0, 0], [false, true, true]],
    [[1, 2], 0.03, [0.01, 0.02], [false, false]],
    [[10000], 0.001, [0.001], [false]],
  ])('prepends %j with %j', (opens, amount, expected, marked) => {
    const lines = linesOf(...opens)
    lines.forEach((line) => (line.error = true))
    prependSettleMoney(lines, amount)
    expect(values(lines)).toEqual(expected)
    expect(marks(lines)).toEqual(marked)
  })

  it.each([
    // current values (yuan), amount → values
    [[60, 40], 70, [60, 10]],
    [[60, 40], 50, [50, 0]],
    [[60, 40], 100, [60, 40]],
    [[-20, 60, 40], 70, [-20, 60, 30]],
    [[0.1, 0.2, 0.3], 0.3, [0.1, 0.2, 0]],
  ])('"清除优惠" spreads %j over the lines %j', (current, amount, expected) => {
    const lines = linesOf(...current.map((v) => v * 100))
    expect(values(spreadAmount(lines, amount))).toEqual(expected)
  })
})

describe('receipt and payment amounts', () => {
  it('offers the settle types of the form kind and the party kind, the first as default', () => {
    const types = (kind, biz) => settleTypesFor(kind, biz).map((item) => item.value)
    expect([types('receipt', 1), types('receipt', 2), types('payment', 2), types('payment', 1)]).toEqual([[10, 30], [21], [20, 40], [11]])
  })

  it.each([
    // open amounts, typed amount, discount before → amount, discount, message
    [[10000], 90, 0, 90, 10, undefined],
    [[10000], 120, 0, 100, 0, 'corrected'],
    [[10000], 40, 0, 40, 60, 'discountOver'],
    [[10000, 5000], 149.999, 0, 149.999, 0.001, undefined],
    [[3333.3, 3333.3], 66.666, 0, 66.666, 0, undefined],
  ])('leaving the amount over %j at %j', (opens, actual, discount, nextActual, nextDiscount, message) => {
    expect(blurAmount({ actual, discount, lines: linesOf(...opens), advance: false })).toEqual({ actual: nextActual, discount: nextDiscount, message })
  })

  it('leaves the amount alone for an advance or without lines', () => {
    expect(blurAmount({ actual: 500, discount: 0, lines: linesOf(100), advance: true })).toEqual({ actual: 500, discount: 0 })
    expect(blurAmount({ actual: 500, discount: 3, lines: [], advance: false })).toEqual({ actual: 500, discount: 3 })
  })

  it.each([
    [[10000], 10, 90, 10, undefined],
    [[10000], 100, 0, 100, 'discountOver'],
    [[10000], 150, 0, 100, 'discountOver'],
    [[10000], 60, 40, 60, 'discountOver'],
    [[10000], -10, 100, 0, undefined],
    [[1000, 2000], 0.1, 29.9, 0.1, undefined],
  ])('leaving the discount over %j at %j', (opens, discount, actual, nextDiscount, message) => {
    const result = blurDiscount({ actual: 0, discount, lines: linesOf(...opens) })
    expect(result).toEqual({ actual, discount: nextDiscount, ...(message ? { message } : {}) })
  })

  it('recomputes the amount from the lines and the discount, exactly', () => {
    expect(amountOf(linesOf(10, 20), 0.1)).toBe(0.2)
    expect(amountOf(linesOf(6000, 4000), 30)).toBe(70)
  })

  it('"清除优惠" on 60 and 40 with amount 70 leaves 60 and 10, discount 0; a zeroed line is marked', () => {
    const lines = linesOf(6000, 4000)
    expect(clearDiscount(lines, 70)).toEqual({ actual: 70, discount: 0 })
    expect(values(lines)).toEqual([60, 10])
    const three = linesOf(6000, 4000, 1000)
    clearDiscount(three, 60)
    expect([values(three), marks(three)]).toEqual([[60, 0, 0], [false, true, true]])
  })

  it.each([
    [[], false, '待结订单不能为空'],
    [[], true, ''],
    [[-5000, 2000], false, '当前待结订单结算总金额小于零，可以添加其他订单进行冲销'],
    [[10000, 0], false, '请检查列表，移除结算金额为零项'],
    [[10000, -2000], false, ''],
  ])('checks the lines %j (advance %j) before saving', (opens, advance, message) => {
    expect(checkLines(linesOf(...opens), advance)).toBe(message)
  })

  it('saves 90 received and 10 discount on a 100.00 order in fen, and checks the sums in fen', () => {
    const lines = linesOf(10000)
    lines[0].remark = '尾款'
    const form = { biz_type: 1, biz_id: 's1', biz_name: '客户甲', settle_type: 10, orders_date: 5, actual_money: 90, discount_money: 10, account_id: '10', account_name: '微 信', remark: '', vouchers: ['u1'] }
    const doc = toDocument(form, lines, 'receipt')
    expect(doc).toMatchObject({ actual_money: 9000, discount_money: 1000, vouchers: ['u1'] })
    expect(doc.orders_list).toEqual([
      { orders_id: 'o0', orders_no: 'XSo0', orders_date: 1, orders_type: 'sales', orders_goods_cnt: 0, orders_total_money: 10000, unsettle_money: 10000, remark: '尾款', settle_money: 10000 },
    ])
    expect(checkTotals(doc, 'receipt')).toBe('')
    expect(checkTotals({ ...doc, actual_money: 9500 }, 'receipt')).toBe('收款单金额(含优惠金额)不能大于待收金额')
    expect(checkTotals({ ...doc, actual_money: 8500 }, 'payment')).toBe('付款金额(含优惠金额)必须与明细行付款总额一致，请修改后重新提交。')
    expect(checkTotals({ ...doc, orders_list: [] }, 'receipt')).toBe('待结算订单不能为空')
    // Three decimals of yuan are tenths of a fen and must add up exactly.
    const fine = toDocument({ ...form, actual_money: 0.1, discount_money: 0.2 }, linesOf(30), 'receipt')
    expect([fine.actual_money, fine.discount_money, checkTotals(fine, 'receipt')]).toEqual([10, 20, ''])
  })

  it('sends an advance without lines and without discount', () => {
    const doc = toDocument({ settle_type: 30, actual_money: 150, discount_money: 5 }, linesOf(100), 'receipt')
    expect([doc.orders_list, doc.discount_money, doc.actual_money, checkTotals(doc, 'receipt')]).toEqual([[], 0, 15000, ''])
  })
})

describe('charge-off balancing', () => {
  it('names the sides of each type', () => {
    expect(chargeoffSides(101)).toEqual({
      bizType: 1,
      source: { ordersType: 'sales-refund', label: '销退单' },
      target: { ordersType: 'sales', label: '销售单' },
    })
    expect(chargeoffSides(201).bizType).toBe(2)
    expect(chargeoffSides(201).target.label).toBe('购货单')
  })

  it.each([
    // source opens, target opens → amount, source values, target values, spread
    [[3000], [5000, 2000], 30, [30], [30, 0], true],
    [[8000], [5000, 2000], 70, [70], [50, 20], true],
    [[3000], [], 0, [30], [], false],
  ])('balances %j against %j', (sourceOpens, targetOpens, amount, sourceValues, targetValues, spread) => {
    const source = linesOf(...sourceOpens)
    const target = linesOf(...targetOpens)
    expect(balanceSides(source, target)).toEqual({ amount, spread })
    expect([values(source), values(target)]).toEqual([sourceValues, targetValues])
  })

  it('saves only balanced sides above 0', () => {
    const check = (sourceOpens, targetOpens, amount, edit) => {
      const source = linesOf(...sourceOpens)
      const target = linesOf(...targetOpens)
      balanceSides(source, target)
      edit?.(source, target)
      return checkChargeoff(source, target, amount)
    }
    expect(checkChargeoff([], [], 0)).toBe('待冲销订单不能为空')
    expect(check([3000], [], 0)).toBe('待结算订单不能为空')
    expect(check([], [3000], 0)).toBe('待冲销订单不能为空')
    expect(check([3000], [5000, 2000], 30)).toBe('请检查列表，移除结算金额为零项')
    expect(check([3000], [5000], 30)).toBe('')
    // A target line raised by hand after balancing no longer matches the amount.
    expect(check([3000], [5000], 30, (_s, target) => (target[0].inputValue = 40))).toBe('冲销两侧金额与核销金额不一致，请点击自动平衡对冲金额')
    expect(check([3000], [5000], 0)).toBe('冲销两侧金额与核销金额不一致，请点击自动平衡对冲金额')
  })

  it('sends the refund lines first, then the orders, in fen', () => {
    const source = linesOf(3000)
    const target = linesOf(5000)
    balanceSides(source, target)
    const doc = toChargeoffDocument({ biz_type: 1, biz_id: 's1', settle_type: 101, actual_money: 30 }, source, target)
    expect([doc.actual_money, doc.discount_money, doc.orders_list.map((line) => line.settle_money)]).toEqual([3000, 0, [3000, 3000]])
  })
})
