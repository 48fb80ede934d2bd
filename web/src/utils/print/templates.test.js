import { describe, expect, it } from 'vitest'
import { unsafeFields } from './printSafety'
import { getTemplate, templates } from './templates'

const fieldsOf = (template) => template.data.panels[0].printElements.map((element) => element.options.field).filter(Boolean)

describe('built-in templates', () => {
  it.each([
    ['a4', 'sales', 'a4', 210, 297, undefined],
    ['a4xl', 'purchase', 'a4xl', 297, 210, undefined],
    ['d241x140mm', 'sales', 'd241x140mm', 241, 140, 2],
    ['d241x93mm', 'sales-refund', 'd241x93mm', 241, 93, 2],
    ['d190x130mm', 'sales', 'd190x130mm', 190, 130, 2],
    // Receipts and payments get their voucher whatever the paper, each under its own id.
    ['a4', 'receipt', 'receipt', 241, 140, 2],
    ['receipt', 'payment', 'payment', 241, 140, 2],
  ])('%s for %s: %s, %i × %i mm', (id, type, templateId, width, height, orient) => {
    const template = getTemplate(id, type)
    const [panel] = template.data.panels
    expect([template._id, panel.width, panel.height, panel.orient]).toEqual([templateId, width, height, orient])
  })

  it('every paper has a template whose formatters survive the safety check', () => {
    for (const paper of templates) {
      const template = getTemplate(paper._id, paper.orders_type[0])
      expect(template, paper._id).toBeTruthy()
      expect(unsafeFields(template.data), paper._id).toEqual([])
    }
    expect(getTemplate('x58mm', 'sales')).toBeNull()
  })

  it('binds the fields the papers print', () => {
    expect(fieldsOf(getTemplate('a4', 'sales'))).toEqual(
      expect.arrayContaining(['company.name', 'bizInfo.name', 'ordersDetail.orders_no', 'ordersDetail.orders_date', 'ordersDetail.orders_goods', 'ordersDetail.create_uname', 'company.address']),
    )
    expect(fieldsOf(getTemplate('a4xl', 'sales'))).toEqual(expect.arrayContaining(['ordersDetail.goods_original_money', 'ordersDetail.orders_discount_money', 'ordersDetail.orders_total_money']))
    expect(fieldsOf(getTemplate('', 'payment'))).toEqual(
      expect.arrayContaining(['ordersDetail.settle_type_text', 'ordersDetail.actual_money_cn', 'ordersDetail.actual_money', 'company.name']),
    )
    const columns = (id) => getTemplate(id, 'sales').data.panels[0].printElements.find((e) => e.options.columns).options.columns[0].map((c) => c.title)
    expect(columns('a4xl')).toEqual(['序号', '商品名称', '商品编号', '规格型号', '单位', '数量', '原价', '折扣', '单价', '小计', '备注'])
    expect(columns('d190x130mm')).not.toContain('商品编号')
  })
})
