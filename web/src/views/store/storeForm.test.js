import { describe, expect, it } from 'vitest'
import { mapRows, validateRows } from '@/utils/excel/importRows'
import { accountRows, creditLimitText, levelText, storeFieldsFromAddress, toStoreForm, toStorePayload } from './storeForm'
import { importOutcome, STORE_IMPORT_COLUMNS } from './storeImport'

const sheetRow = (fields) => ({ 客户编号: '', 客户名称: '客户', 售价等级: '', 信用额度: '', 状态: '', ...fields })

describe('credit limit', () => {
  it.each([
    // typed (yuan), sent (fen), shown again in the dialog (yuan), shown on the detail page
    [1.5, 150, 1.5, '1.50'],
    ['1.5', 150, 1.5, '1.50'],
    [0.005, 0.5, 0.005, '0.01'],
    [12345.67, 1234567, 12345.67, '12345.67'],
    ['', 0, 0, '0.00'],
    [undefined, 0, 0, '0.00'],
  ])('%j yuan is sent as %j fen and reads back as %j', (typed, fen, again, shown) => {
    const payload = toStorePayload({ ...toStoreForm({}), max_debt_amount: typed })
    expect(payload.max_debt_amount).toBe(fen)
    expect(toStoreForm({ max_debt_amount: payload.max_debt_amount }).max_debt_amount).toBe(again)
    expect(creditLimitText(payload.max_debt_amount)).toBe(shown)
  })

  it('comes in from a sheet in fen, so 1.5 shows 1.50 like a typed one', () => {
    const [row] = mapRows([sheetRow({ 信用额度: 1.5 })], STORE_IMPORT_COLUMNS)
    expect(row.max_debt_amount).toBe(150)
    expect(creditLimitText(row.max_debt_amount)).toBe('1.50')
    expect(mapRows([sheetRow({})], STORE_IMPORT_COLUMNS)[0].max_debt_amount).toBe(0)
  })
})

describe('customer form', () => {
  it('edits every field but the id and balances, taking the number from code or no', () => {
    const form = toStoreForm({ _id: 'x', no: 'KH9', name: '甲', account: { arrears_balance: 5 }, qq: '1' })
    expect(form).not.toHaveProperty('_id')
    expect(form).not.toHaveProperty('account')
    expect(form).toMatchObject({ code: 'KH9', name: '甲', qq: '1', sale_discount_rate: 10, state: 1 })
    expect(toStorePayload({ ...form, imgs: ['a.png', 'b.png'] }).img).toBe('a.png')
    expect(toStorePayload(form).img).toBe('')
  })

  it.each([
    [0, '标准', '标准售价'],
    [1, '一级', '一级售价'],
    [3, '三级', '三级售价'],
    [9, '自定义', '自定义售价'],
  ])('level %i reads %s in the list and %s on the detail page', (grade, short, long) => {
    expect(levelText(grade)).toBe(short)
    expect(levelText(grade, true)).toBe(long)
  })

  it('fills name, contact, telephone, regions and address from a parsed text', () => {
    const parsed = { name: '张三', mobile: '13800138000', phone: '', province: '安徽省', city: '合肥市', area: '蜀山区', details: '某路1号', code: '340104' }
    expect(storeFieldsFromAddress(parsed)).toEqual({
      name: '张三',
      contact: '张三',
      telephone: '13800138000',
      regions: ['安徽省', '合肥市', '蜀山区', '某路1号'],
      regioncode: '340104',
      address: '安徽省 合肥市 蜀山区 某路1号',
    })
    expect(storeFieldsFromAddress({ phone: '0551-6512345' })).toEqual({ telephone: '0551-6512345' })
  })
})

describe('customer sheet', () => {
  it('maps levels and states', () => {
    const rows = [sheetRow({ 售价等级: '一级售价', 状态: '停用' }), sheetRow({ 售价等级: '标准售价' }), sheetRow({ 客户编号: 20230520 })]
    const mapped = mapRows(rows, STORE_IMPORT_COLUMNS)
    expect(mapped.map((row) => [row.sale_grade, row.state, row.code])).toEqual([
      [1, 0, ''],
      [0, 1, ''],
      [0, 1, '20230520'],
    ])
  })

  it.each([
    [sheetRow({ 售价等级: 'VIP' }), '售价等级不符合规则'],
    [sheetRow({ 状态: '暂停' }), '状态不符合规则'],
    [sheetRow({ 客户名称: '' }), '客户名称必填'],
    [sheetRow({ 信用额度: '一千' }), '信用额度必须是数字'],
  ])('refuses %j', async (row, message) => {
    const [fault] = await validateRows([sheetRow({}), row], STORE_IMPORT_COLUMNS)
    expect(fault).toContain('第【4】行')
    expect(fault).toContain(message)
  })

  it('reports the rows the server refused after taking the rest', () => {
    expect(importOutcome({ count: 3, errors: [] }).content).toContain('3')
    expect(() => importOutcome({ count: 2, errors: [{ row: 5 }], message: '以下数据未导入：\n第5行：联系电话格式不正确' })).toThrow(
      /已导入2条客户数据。以下数据未导入：\n第5行：联系电话格式不正确/,
    )
  })
})

describe('account block of the detail page', () => {
  it('lists the figures in their order, 当前欠款 the whole debt and 其他收款 beside 累计收款', () => {
    const account = { initial_arrears: 1000, current_arrears: 500, arrears_balance: 1500, total_settled: 20000, points_balance: 7 }
    const rows = accountRows({ max_debt_amount: 50000, account })
    expect(rows.map((row) => `${row.label}${row.value}`)).toEqual([
      '信用额度:500.00',
      '期初欠款:10.00',
      '当前欠款:15.00',
      '储值余额:0.00',
      '赠送金额:0.00',
      '积分余额:7',
      '累计销售:0.00',
      '累计收款:200.00',
      '其他收款:200.00',
      '累计充值:0.00',
    ])
  })
})
