import { describe, expect, it } from 'vitest'
import { expiryGrade, expiryText, multiUnitQty, specText, unitQty } from './stockText'

const BOTTLES = { unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12 }] }

describe('stock texts', () => {
  it.each([
    [{ residue_days: 5, goods: { bn_warning: 10 } }, 'danger', '剩余5天'],
    [{ residue_days: 6, goods: { bn_warning: 10 } }, 'warn', '剩余6天'],
    [{ residue_days: 0, goods: { bn_warning: 0 } }, 'warn', '剩余0天'],
    [{ goods: { bn_warning: 10 } }, 'warn', '有效期未知'],
    [{ expired: true, residue_days: -3, goods: { bn_warning: 10 } }, 'expired', '已过期'],
  ])('grades the expiry of %j', (row, grade, text) => {
    expect(expiryGrade(row)).toBe(grade)
    expect(expiryText(row)).toBe(text)
  })

  it('shows a zero quantity as 0 and others in mixed units', () => {
    expect(unitQty(0, BOTTLES)).toBe('0')
    expect(multiUnitQty(0, BOTTLES)).toBe('0')
    expect(multiUnitQty(27, BOTTLES)).toBe('2箱3瓶')
    expect(multiUnitQty(-13, BOTTLES)).toBe('-1箱1瓶')
  })

  it('takes the option attributes, else the option text, else the SKU name', () => {
    expect(specText({ spec_list: [{ name: '颜色', values: ['红', '蓝'] }], spec: 'x' })).toBe('颜色：红/蓝')
    expect(specText({ spec: '500ml', sku_name: '红' })).toBe('500ml')
    expect(specText({ sku_name: '红' })).toBe('红')
  })
})
