import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { printUtils } from './formatters'
import { escapeData, isAllowedFormatter, isAllowedPaperNumberFormat, safeTemplateData, unsafeOptions } from './printSafety'

describe('evaluated template options', () => {
  it.each([
    ['$utils.textFormatter("date")', true],
    ["$utils.textFormatter('date', 'YYYY-MM-DD')", true],
    ['$utils.tableFooterFormatter({showRemark:false, explainText:"x"})', true],
    ['$utils.joinFormatter(" - ", "bizInfo.contact", "bizInfo.telephone")', true],
    ['$utils.tableColumnFormatter("formatPrice", -1.5)', true],
    ['$utils.toBigMoney()', true],
    ['function(t,v){return v}', false],
    ['alert(1)', false],
    ['$utils.textFormatter(alert(1))', false],
    ['$utils.textFormatter("a")+alert(1)', false],
    ['$utils.textFormatter("a"), alert(1)', false],
    ['$utils.textFormatter("\\u0061")', false],
    ['$utils.textFormatter(`${alert(1)}`)', false],
    ['$utils.constructor("alert(1)")', false],
    ['$utils.textFormatter({a: b})', false],
    ['$utils.textFormatter([1, {x: [2}])', false],
    ['$utils.unknown("x")', false],
    [42, false],
  ])('%s → %s', (text, allowed) => {
    expect(isAllowedFormatter(text)).toBe(allowed)
  })

  it.each([
    ['${paperNo}-${paperCount}', true],
    ['第${paperNo}页', true],
    ['${alert(1)}', false],
    ['`+alert(1)+`', false],
  ])('page number format %s → %s', (text, allowed) => {
    expect(isAllowedPaperNumberFormat(text)).toBe(allowed)
  })
})

describe('safeTemplateData', () => {
  const template = {
    panels: [
      {
        width: 210,
        paperNumberFormat: '${alert(1)}',
        printElements: [
          { options: { title: '日期', field: 'ordersDetail.orders_date', formatter: '$utils.textFormatter("date")' }, printElementType: { type: 'text' } },
          { options: { title: '<img src=x onerror=alert(1)>客户', formatter: 'function(){alert(1)}' }, printElementType: { type: 'text' } },
          {
            options: { columns: [[{ title: '单价', field: 'goods_price', formatter2: 'function(){}', styler2: '$utils.cent2yuan()' }]] },
            printElementType: { type: 'table' },
          },
        ],
      },
    ],
  }

  it('keeps the allowed form, drops other evaluated options and cleans markup', () => {
    const safe = safeTemplateData(template)
    const [date, party, table] = safe.panels[0].printElements
    expect(date.options.formatter).toBe('$utils.textFormatter("date")')
    expect(party.options).not.toHaveProperty('formatter')
    expect(party.options.title).toBe('<img src="x">客户')
    expect(table.options.columns[0][0]).toEqual({ title: '单价', field: 'goods_price', styler2: '$utils.cent2yuan()' })
    expect(safe.panels[0]).not.toHaveProperty('paperNumberFormat')
    expect(safe.panels[0].width).toBe(210)
    expect(unsafeOptions(template)).toEqual([
      'panels.0.paperNumberFormat',
      'panels.0.printElements.1.options.formatter',
      'panels.0.printElements.2.options.columns.0.0.formatter2',
    ])
  })

  it('unset evaluated options, as the designer writes them, are nothing to refuse', () => {
    const designed = { panels: [{ printElements: [{ options: { columns: [[{ title: 'a', formatter2: undefined, styler2: '', renderFormatter: null }]] } }] }] }
    expect(unsafeOptions(designed)).toEqual([])
  })

  it('the back end allows the same formatters as the page', () => {
    const source = readFileSync(resolve(__dirname, '../../../../cloud/src/printing/template_safety.cpp'), 'utf8')
    const allowed = /kFormatters = \{([^}]*)\}/.exec(source)[1].match(/"([A-Za-z0-9]+)"/g).map((name) => name.slice(1, -1))
    expect(allowed.sort()).toEqual(Object.keys(printUtils).sort())
  })

  it('escapes every text of the print data', () => {
    expect(escapeData({ bizInfo: { name: '<b>A&B</b>' }, n: 3, lines: [{ remark: '"x"' }] })).toEqual({
      bizInfo: { name: '&lt;b&gt;A&amp;B&lt;/b&gt;' },
      n: 3,
      lines: [{ remark: '&quot;x&quot;' }],
    })
  })
})
