import { describe, expect, it } from 'vitest'
import { blankTransfer, feePayerName, toTransferPayload, transferRules } from './transferForm'

// Runs one field's custom validators the way the form does; answers the first message.
function check(rules, field, value) {
  for (const rule of rules[field]) {
    if (rule.required && (value === undefined || value === '')) return rule.message
    let message
    rule.validator?.(value, (m) => (message = m))
    if (message) return message
  }
  return undefined
}

describe('transfer dialog', () => {
  it('starts on account "10" for both sides, so it cannot be saved unchanged', () => {
    const form = blankTransfer(1000)
    expect(form).toMatchObject({ account_id: '10', rec_account_id: '10', account_name: '微 信', orders_date: 1000, fee_paytype: 0 })
    expect(check(transferRules(form), 'rec_account_id', form.rec_account_id)).toBe('转出账户和转入账户不能相同')
    form.rec_account_id = '20'
    expect(check(transferRules(form), 'rec_account_id', '20')).toBeUndefined()
  })

  it.each([
    [0, '转账金额必须大于0'],
    [-1, '转账金额必须大于0'],
    ['', '请填写转账金额'],
    [0.001, undefined],
    [300, undefined],
  ])('amount %j → %j', (amount, message) => {
    expect(check(transferRules(blankTransfer()), 'actual_money', amount)).toBe(message)
  })

  it.each([
    [300, 5, 30000, 500],
    [12.345, '', 1234.5, 0],
    [0.1, undefined, 10, 0],
  ])('sends %j yuan with fee %j as %j and %j fen', (amount, fee, amountFen, feeFen) => {
    const payload = toTransferPayload({ ...blankTransfer(), actual_money: amount, fee_money: fee })
    expect([payload.actual_money, payload.fee_money]).toEqual([amountFen, feeFen])
  })

  it('names the account that bears the fee', () => {
    const record = { account_name: '工商银行', rec_account_name: '微 信' }
    expect(feePayerName({ ...record, fee_paytype: 0 })).toBe('工商银行')
    expect(feePayerName({ ...record, fee_paytype: 1 })).toBe('微 信')
  })
})
