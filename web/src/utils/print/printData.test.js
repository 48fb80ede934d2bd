import { describe, expect, it } from 'vitest'
import { formatOrdersView, getBizOrdersView } from './printData'
import { joinFormatter, tableColumnFormatter, tableFooterFormatter, textFormatter } from './formatters'

const salesView = (orders = {}) => ({
  company: { name: '演示公司' },
  bizInfo: { name: '客户甲' },
  orders: {
    _id: 'o1',
    orders_no: 'XS001',
    orders_date: Date.UTC(2026, 0, 2, 3, 4, 5),
    goods_total_money: 246800,
    orders_total_money: 246800,
    orders_goods: [{ goods_name: '可乐', goods_price: 1234, total_money: 246800, goods_cnt: 200 }],
    ...orders,
  },
})

describe('formatOrdersView', () => {
  it('shapes a sales order: yuan texts from fen, rate and original prices filled, capitals of the total', () => {
    const data = formatOrdersView('sales', salesView())
    const line = data.ordersDetail.orders_goods[0]
    expect(line).toMatchObject({ goods_price: '12.34', total_money: '2468.00', goods_ori_price: '12.34', total_ori_money: '2468.00', goods_rate: '100.00' })
    expect(data.ordersDetail).toMatchObject({
      goods_total_money: '2468.00',
      // falls back on the fen total, not on the converted one
      goods_original_money: '2468.00',
      orders_total_money: '2468.00',
      orders_total_money_cn: '贰仟肆佰陆拾捌元整',
      settle_money: '0.00',
      remark: '',
      approved_uname: '',
    })
    expect(data).toMatchObject({ ordersId: 'o1', ordersNo: 'XS001', ordersType: 'sales', company: { name: '演示公司' }, themeSet: {} })
    expect(data.ordersDetail.orders_date).toMatch(/^2026-01-0\d \d\d:04:05$/)
  })

  it('converts the original prices of purchase lines as well', () => {
    const view = salesView({ orders_goods: [{ goods_price: 500, total_money: 1000, goods_ori_price: 600, total_ori_money: 1200 }] })
    const [line] = formatOrdersView('purchase', view).ordersDetail.orders_goods
    expect(line).toMatchObject({ goods_price: '5.00', goods_ori_price: '6.00', total_ori_money: '12.00' })
  })

  it('takes the fallbacks of remark, approver, party and counts', () => {
    const view = salesView({ orders_remark: '加急', approved_name: '张三', orders_goods_count: 3, supplier: { name: '供应商乙' } })
    delete view.bizInfo
    const data = formatOrdersView('purchase', view)
    expect(data.ordersDetail).toMatchObject({ remark: '加急', approved_uname: '张三', goods_total_count: 3 })
    expect(data.bizInfo).toEqual({ name: '供应商乙' })
  })

  it('shapes a receipt voucher', () => {
    const view = { orders: { _id: 'r1', orders_no: 'SK1', settle_type: 10, actual_money: 123450, discount_money: 50, orders_total_money: 123500 } }
    const detail = formatOrdersView('receipt', view).ordersDetail
    expect(detail).toMatchObject({
      actual_money: '1234.50',
      actual_money_cn: '壹仟贰佰叁拾肆元伍角',
      discount_money: '0.50',
      prev_unsettle_money: '0.00',
      settle_type_text: '销售收款',
    })
    expect(detail.orders_goods).toBeUndefined()
  })

  it('refuses a document type without a print view', async () => {
    await expect(getBizOrdersView('chargeoff', 'x')).rejects.toThrow('no support type:chargeoff')
  })
})

describe('template formatters', () => {
  const record = { ordersType: 'payment', bizInfo: { contact: '王一', telephone: '138' }, ordersDetail: { orders_total_money: '12.34', remark: 'r' } }

  it.each([
    ['ordersType', ['ordersType'], null, '(付款单)'],
    ['date with a pattern', ['date', 'YYYY-MM-DD'], '2026-03-04 05:06:07', '2026-03-04'],
    ['cent2yuan', ['cent2yuan'], 1230, '12.30'],
    ['a pattern cannot smuggle markup', ['now', '[<b>]YYYY'], null, expect.stringMatching(/^&lt;b&gt;\d{4}$/)],
  ])('textFormatter %s', (_, args, value, expected) => {
    expect(textFormatter(...args)('t', value, {}, record)).toEqual(expected)
  })

  it('joinFormatter leaves out empty parts', () => {
    expect(joinFormatter(' - ', 'bizInfo.contact', 'bizInfo.telephone')('', '', {}, record)).toBe('王一 - 138')
    expect(joinFormatter(' - ', 'bizInfo.contact', 'bizInfo.address')('', '', {}, record)).toBe('王一')
  })

  it('tableColumnFormatter falls back on the argument', () => {
    expect(tableColumnFormatter('cent2yuan', 'fen')(undefined, { fen: 250 })).toBe('2.50')
    expect(tableColumnFormatter('formatPrice', 3)('', {})).toBe('3.00')
    expect(tableColumnFormatter('other')('x')).toBe('x')
  })

  it.each([9, 11, 5])('tableFooterFormatter rows span exactly the %i columns of the table', (n) => {
    const columns = [Array.from({ length: n }, (_, i) => ({ title: `c${i}` }))]
    const html = tableFooterFormatter({ explainText: '<img src=x onerror=alert(1)>' })({ columns }, [], record)
    const table = document.createElement('table')
    table.innerHTML = `<tfoot>${html}</tfoot>`
    const rows = [...table.querySelectorAll('tr')]
    expect(rows).toHaveLength(3)
    for (const row of rows) expect([...row.cells].reduce((sum, c) => sum + c.colSpan, 0)).toBe(n)
    expect(rows[0].textContent).toContain('(金额大写) 壹拾贰元叁角肆分')
    expect(table.querySelector('img')).toBeNull()
  })
})
