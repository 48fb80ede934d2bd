import { describe, expect, it } from 'vitest'
import { supplierFieldsFromAddress } from './supplierForm'

describe('supplier address parsing', () => {
  it('puts the detail part into the address when the parse has no full address', () => {
    const parsed = { name: '张三', mobile: '', phone: '0551-6512345', province: '安徽省', city: '合肥市', area: '蜀山区', details: '某路1号', code: '340104' }
    expect(supplierFieldsFromAddress(parsed)).toEqual({
      name: '张三',
      contact: '张三',
      telephone: '0551-6512345',
      address: '某路1号',
      regions: ['安徽省', '合肥市', '蜀山区'],
      regioncode: '340104',
    })
    expect(supplierFieldsFromAddress({ ...parsed, address: '安徽省合肥市蜀山区某路1号' }).address).toBe('安徽省合肥市蜀山区某路1号')
  })
})
