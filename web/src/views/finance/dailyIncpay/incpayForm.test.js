import { describe, expect, it } from 'vitest'
import { actualOf, amountLabel, blankIncpay, formLabels, partyLabel, rowsForSubject, rowsTotal, titleOf, toIncpayPayload } from './incpayForm'

describe('income and expense form', () => {
  it.each([
    ['income', 51, '新增收入', '付款方', 'credit'],
    ['expense', 50, '新增支出', '收款方', 'debit'],
    ['anything', 50, '新增支出', '收款方', 'debit'],
  ])('type %s is settle type %i titled %s, party %s, subjects %s', (type, settleType, title, party, direction) => {
    const form = blankIncpay(type)
    expect(form.settle_type).toBe(settleType)
    expect(formLabels(form.settle_type)).toMatchObject({ title, party, direction })
    expect(form).toMatchObject({ account_id: '10', account_name: '微 信', actual_money: 0, discount_money: 0, subject_list: [] })
  })

  it('a subject with rows starts one empty row; one without drops them', () => {
    expect(rowsForSubject({ child: true })).toEqual([{ name: '', code: '', amount: '', remark: '' }])
    expect(rowsForSubject({ child: false })).toEqual([])
    expect(rowsForSubject({})).toEqual([])
  })

  it('sums rows in decimal, an empty amount counting 0, and sends fen', () => {
    const rows = [
      { name: '一月', amount: 12.5 },
      { name: '二月', amount: 7.5 },
      { name: '空', amount: '' },
      { name: '小数', amount: 0.1 },
      { name: '小数', amount: 0.2 },
    ]
    expect(rowsTotal(rows)).toBe(20.3)
    const payload = toIncpayPayload({ ...blankIncpay('expense'), actual_money: 99 }, rows)
    expect(payload.actual_money).toBe(2030)
    expect(payload.subject_list.map((r) => r.amount)).toEqual([1250, 750, 0, 10, 20])
    expect(toIncpayPayload({ ...blankIncpay('expense'), actual_money: 20 }, []).actual_money).toBe(2000)
  })

  it('sends a party kind only with a party', () => {
    expect(toIncpayPayload({ ...blankIncpay(), biz_id: 'c1', biz_type: '' }).biz_type).toBe(1)
    expect(toIncpayPayload({ ...blankIncpay(), biz_id: 's1', biz_type: 2 }).biz_type).toBe(2)
    expect(toIncpayPayload(blankIncpay()).biz_type).toBe('')
  })

  it.each([
    [51, '日常收入', '付款方', '收款金额:'],
    [50, '日常支出', '收款方', '付款金额:'],
    [60, '余额调整', '', '调整金额:'],
    [70, '账户转入', '付款方', '收款金额:'],
    [71, '账户转出', '收款方', '付款金额:'],
    [999, '日常收支', '', ''],
  ])('detail of settle type %i: %s, party %j, amount %j', (type, title, party, amount) => {
    expect([titleOf(type), partyLabel(type), amountLabel(type)]).toEqual([title, party, amount])
  })

  it('takes the amount from older field names when missing', () => {
    expect(actualOf({ actual_money: 5, payment_money: 7 })).toBe(5)
    expect(actualOf({ payment_money: 7 })).toBe(7)
    expect(actualOf({ receipt_money: 9 })).toBe(9)
  })
})
