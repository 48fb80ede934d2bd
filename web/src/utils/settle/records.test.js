import { describe, expect, it } from 'vitest'
import dayjs from 'dayjs'
import {
  accountNameOf,
  amountOf,
  awaitsChargeOff,
  bandOf,
  blankFilter,
  filterFromValues,
  filterRequest,
  lineOrdersType,
  partyNameOf,
  recordActions,
  settleRecordRow,
} from './records'

// A user holding `codes`; `admin` makes an administrator, `self` the maker of every document.
const userWith = (codes = [], { admin = false, self = false } = {}) => ({
  has: (list) => admin || [].concat(list).some((code) => codes.includes(code)),
  isAdmin: () => admin,
  isSelf: () => admin || self,
})

describe('state actions of a settlement document', () => {
  const receipt = (state, extra = {}) => ({ state, settle_type: 10, create_uid: 'u1', ...extra })
  it.each([
    // document, kind, user → approve, chargeOff, void
    [receipt(0), 'receipt', userWith([], { self: true }), [false, false, true]],
    [receipt(1), 'receipt', userWith([], { self: true }), [false, false, false]],
    [receipt(0), 'receipt', userWith(['receipt-orders-approve']), [true, false, false]],
    [receipt(0), 'receipt', userWith(['approve-orders-all']), [true, false, true]],
    [receipt(1), 'receipt', userWith(['receipt-orders-delete']), [false, false, true]],
    [receipt(9), 'receipt', userWith(['receipt-orders-delete', 'approve-orders-all']), [false, false, false]],
    [receipt(9), 'receipt', userWith([], { admin: true }), [false, false, true]],
    [receipt(1, { settle_type: 30 }), 'receipt', userWith([]), [false, false, false]],
    [receipt(1, { settle_type: 30 }), 'receipt', userWith(['receipt-orders-query']), [false, false, false]],
    [receipt(1, { settle_type: 30 }), 'receipt', userWith(['receipt-orders-create']), [false, true, false]],
    [receipt(1, { settle_type: 30 }), 'receipt', userWith(['approve-orders-all']), [false, true, true]],
    [receipt(1, { settle_type: 30, chargeoff_end: true }), 'receipt', userWith(['receipt-orders-create']), [false, false, false]],
    [receipt(0, { settle_type: 30 }), 'receipt', userWith(['receipt-orders-create']), [false, false, false]],
    [receipt(1, { settle_type: 40 }), 'payment', userWith(['payment-orders-delete', 'payment-orders-approve']), [false, true, true]],
    [receipt(1, { settle_type: 30 }), 'payment', userWith(['receipt-orders-delete']), [false, false, false]],
    [receipt(0, { settle_type: 101 }), 'chargeoff', userWith(['chargeoff-orders-approve']), [true, false, false]],
  ])('%j as %s', (record, kind, user, [approve, chargeOff, remove]) => {
    expect(recordActions(record, kind, user)).toEqual({ approve, chargeOff, void: remove })
  })

  it.each([
    [receipt(1, { settle_type: 30 }), 'receipt', true],
    [receipt(1, { settle_type: 30, chargeoff_end: true }), 'receipt', false],
    [receipt(0, { settle_type: 30 }), 'receipt', false],
    [receipt(1, { settle_type: 40 }), 'payment', true],
    [receipt(1, { settle_type: 101 }), 'chargeoff', false],
  ])('%j (%s) awaits its charge-off: %s, whoever looks', (record, kind, awaits) => {
    expect(awaitsChargeOff(record, kind)).toBe(awaits)
  })
})

describe('older fields and the detail band', () => {
  it.each([
    [{ actual_money: 0, receipt_money: 500 }, 'receipt', 0],
    [{ receipt_money: 500 }, 'receipt', 500],
    [{ payment_money: 700 }, 'payment', 700],
    [{ chargeoff_money: 300 }, 'chargeoff', 300],
    [{}, 'chargeoff', 0],
  ])('amount of %j (%s) is %j', (record, kind, amount) => {
    expect(amountOf(record, kind)).toBe(amount)
  })

  it('falls back to the payer, the payee and the payment method names', () => {
    expect([partyNameOf({ payer_name: '甲' }, 'receipt'), partyNameOf({ payee_name: '乙' }, 'payment'), partyNameOf({ biz_name: '丙', payer_name: '甲' }, 'receipt')]).toEqual(['甲', '乙', '丙'])
    expect([accountNameOf({ account_id: '12' }), accountNameOf({ account_id: '20', account_name: '工行' }), accountNameOf({ account_id: 'x' })]).toEqual(['现金余额', '工行', ''])
  })

  it.each([
    [{ state: 0, settle_type: 30 }, 'receipt', 'info'],
    [{ state: 1, settle_type: 30 }, 'receipt', 'warning'],
    [{ state: 9, settle_type: 30, chargeoff_end: true }, 'receipt', 'success'],
    [{ state: 1, settle_type: 10 }, 'receipt', 'success'],
    [{ state: 1, settle_type: 40 }, 'payment', 'warning'],
    [{ state: 1, settle_type: 101 }, 'chargeoff', 'success'],
  ])('band of %j on a %s', (record, kind, band) => {
    expect(bandOf(record, kind)).toBe(band)
  })

  it('links a line without an order type (or "1" on receipts) by the settle type', () => {
    expect(lineOrdersType({ orders_type: 'sales-refund' }, { settle_type: 10 }, 'receipt')).toBe('sales-refund')
    expect(lineOrdersType({ orders_type: '1' }, { settle_type: 21 }, 'receipt')).toBe('purchase-refund')
    expect(lineOrdersType({}, { settle_type: 20 }, 'payment')).toBe('purchase')
  })
})

describe('list filter', () => {
  it('starts on the last 90 days and sends the states 1, 2 and 9 as lists', () => {
    const now = dayjs('2026-12-13T10:00:00')
    const form = blankFilter(now)
    expect(form.dateRange).toEqual([dayjs('2026-09-14T00:00:00').valueOf(), now.endOf('day').valueOf()])
    const cases = [['', ''], [0, 0], [1, [1]], [2, [2]], [9, [9]]]
    for (const [state, sent] of cases) {
      const request = filterRequest({ ...form, state })
      expect(request.state).toEqual(sent)
      expect(request).not.toHaveProperty('dateRange')
      expect([request.startDay, request.endDay]).toEqual(form.dateRange)
    }
    expect(filterRequest({ ...form, dateRange: [] })).not.toHaveProperty('startDay')
  })

  it('takes a route query into the filter', () => {
    const next = filterFromValues(blankFilter(), { bizId: 's1', bizType: '1', startDay: '100', endDay: '200' })
    expect(next).toMatchObject({ bizId: 's1', bizType: 1, dateRange: [100, 200], memberId: '', state: '', keyword: '' })
  })
})

describe('settlement records of one order', () => {
  it.each([
    // the order's line, the document → shown amounts
    [{ orders_id: 'o1', settle_money: 6000 }, { actual_money: 9000 }, 9000, 6000],
    [{ orders_id: 'o1', chargeoff_money: 3000 }, { chargeoff_money: 3000 }, 3000, 3000],
    [{ orders_id: 'o2', settle_money: 4000 }, { receipt_money: 100 }, 100, 0],
  ])('line %j', (line, record, actual, settled) => {
    const row = settleRecordRow({ ...record, orders_list: [{ orders_id: 'o9', settle_money: 1 }, line] }, 'o1')
    expect([row.actual_money, row.settle_money]).toEqual([actual, settled])
  })
})
