import { describe, expect, it } from 'vitest'
import { adjustDifference, balanceTotal, holdsMoney, toAccountForm, toAccountPayload, toAdjustForm, toAdjustPayload } from './accountForm'

describe('account correction', () => {
  it.each([
    // stored balance (fen), typed new balance (yuan), sent old / new (fen), difference (yuan)
    [1230, 20, 1230, 2000, 7.7],
    [100000, 1200, 100000, 120000, 200],
    [120000, 900, 120000, 90000, -300],
    [0, 0.1, 0, 10, 0.1],
    [-500, 0, -500, 0, 5],
    [1234.5, 12.345, 1234.5, 1234.5, 0],
  ])('from %j fen to %j yuan sends %j → %j and books %j', (stored, typed, oldFen, newFen, difference) => {
    const form = { ...toAdjustForm({ name: '工商银行', code: '20', accno: '6222', balance: stored }), balance: typed, remark: '盘点' }
    expect(form.old_balance).toBe(stored / 100)
    expect(toAdjustPayload(form)).toEqual({
      name: '工商银行',
      code: '20',
      accno: '6222',
      accbank: '',
      accname: '',
      old_balance: oldFen,
      balance: newFen,
      remark: '盘点',
    })
    expect(adjustDifference(form)).toBe(difference)
  })

  it('opens on 12.30 yuan in both fields', () => {
    const form = toAdjustForm({ balance: 1230 })
    expect([form.old_balance, form.balance]).toEqual([12.3, 12.3])
  })
})

describe('account dialog and list', () => {
  it('edits the opening balance in yuan and saves it in fen, empty as 0', () => {
    const form = toAccountForm({ name: '工商银行', code: '20', begin_balance: 100000, balance: 5, preset: false })
    expect(form).toEqual({ name: '工商银行', code: '20', accno: '', accbank: '', accname: '', begin_balance: 1000, remark: '', state: 1 })
    expect(toAccountPayload(form).begin_balance).toBe(100000)
    expect(toAccountPayload({ ...form, begin_balance: undefined }).begin_balance).toBe(0)
  })

  it('totals every listed balance', () => {
    expect(balanceTotal([{ balance: 120000 }, { balance: -30 }, { balance: 0.5 }, {}])).toBe('1199.71')
    expect(balanceTotal([])).toBe('0.00')
  })

  it.each([
    [1, true],
    [-100, true],
    [0, false],
  ])('a balance of %j fen holds money: %j', (balance, held) => {
    expect(holdsMoney({ balance })).toBe(held)
  })
})
