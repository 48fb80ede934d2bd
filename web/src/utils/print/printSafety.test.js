import { describe, expect, it } from 'vitest'
import { printUtils } from './formatters'
import { FIELD_TABLE, RULE_CASES, templateWith } from '../../../e2e/support/templateFields.js'
import { escapeData, printableTemplateData, safeTemplateData, UNLAYABLE, unsafeFields } from './printSafety'

describe('the template fields the library runs or writes as HTML', () => {
  const rows = FIELD_TABLE.fields.flatMap((field) => field.in.map((place) => [field.name, place, field.rule]))
  const valueAt = (data, path) => path.split('.').reduce((value, key) => value?.[key], data)

  it.each(rows)('%s in %s (%s): allowed values are kept, refused ones reported and not handed on', (name, place, rule) => {
    for (const value of RULE_CASES[rule].allowed) {
      const { data, path } = templateWith(place, name, value)
      expect(unsafeFields(data), JSON.stringify(value)).toEqual([])
      expect(valueAt(safeTemplateData(data), path), JSON.stringify(value)).toBeDefined()
    }
    for (const value of RULE_CASES[rule].refused) {
      const { data, path } = templateWith(place, name, value)
      const unsafe = unsafeFields(data)
      expect(unsafe.length === 1 && unsafe[0].startsWith(path), `${JSON.stringify(value)}: ${unsafe}`).toBe(true)
      expect(JSON.stringify(safeTemplateData(data))).not.toMatch(/window\.hacked|onerror|javascript:|url\(/)
    }
  })

  it('texts under any other name are plain', () => {
    for (const value of RULE_CASES.plain.refused) {
      const { data } = templateWith('text', 'tableHeaderBackground', value)
      expect(unsafeFields(data)).toEqual(['panels.0.printElements.0.options.tableHeaderBackground'])
      expect(valueAt(safeTemplateData(data), 'panels.0.printElements.0.options')).not.toHaveProperty('tableHeaderBackground')
    }
  })

  it.each(['<b>&#96;+(window.hacked = 1)+&#96;</b>', '&#x60;+(window.hacked = 1)+&#x60;', '$&#x7b;(window.hacked = 1)}', '&grave;+(window.hacked = 1)+&grave;'])(
    'a page-number format whose character references decode to a backtick or a placeholder is dropped: %s',
    (text) => {
      const { data } = templateWith('panel', 'paperNumberFormat', text)
      expect(unsafeFields(data)).toEqual(['panels.0.paperNumberFormat'])
      expect(safeTemplateData(data).panels[0]).not.toHaveProperty('paperNumberFormat')
    },
  )

  it('a template is laid out only when every number it is laid out with is a number within its range', () => {
    for (const { name, in: places, rule } of FIELD_TABLE.fields.filter((field) => field.rule === 'number')) {
      for (const place of places) {
        for (const value of RULE_CASES[rule].allowed) expect(() => printableTemplateData(templateWith(place, name, value).data)).not.toThrow()
        for (const value of RULE_CASES[rule].refused) {
          const { data, path } = templateWith(place, name, value)
          expect(() => printableTemplateData(data), `${path} = ${JSON.stringify(value)}`).toThrow(`${UNLAYABLE}: ${path}`)
        }
      }
    }
    // Within the range of its own field: a place may be left of the paper, a size may not be negative.
    const element = (options) => ({ panels: [{ width: 210, height: 297, printElements: [{ options: { left: 10, top: 10, ...options }, printElementType: { type: 'text' } }] }] })
    expect(() => printableTemplateData(element({ left: -40, transform: -90 }))).not.toThrow()
    expect(() => printableTemplateData(element({ width: -1 }))).toThrow(UNLAYABLE)
    expect(() => printableTemplateData(element({ transform: 720 }))).toThrow(UNLAYABLE)
    expect(() => printableTemplateData(element({ top: Infinity }))).toThrow(UNLAYABLE)
    expect(() => printableTemplateData(element({ top: NaN }))).toThrow(UNLAYABLE)
  })

  it('templates may call exactly the formatters the page defines', () => {
    expect([...FIELD_TABLE.formatters].sort()).toEqual(Object.keys(printUtils).sort())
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

  it('keeps the allowed form, drops other evaluated options and cleans markup, reporting each', () => {
    const safe = safeTemplateData(template)
    const [date, party, table] = safe.panels[0].printElements
    expect(date.options.formatter).toBe('$utils.textFormatter("date")')
    expect(party.options).not.toHaveProperty('formatter')
    expect(party.options.title).toBe('客户')
    expect(table.options.columns[0][0]).toEqual({ title: '单价', field: 'goods_price', styler2: '$utils.cent2yuan()' })
    expect(safe.panels[0]).not.toHaveProperty('paperNumberFormat')
    expect(safe.panels[0].width).toBe(210)
    expect(unsafeFields(template)).toEqual([
      'panels.0.paperNumberFormat',
      'panels.0.printElements.1.options.title',
      'panels.0.printElements.1.options.formatter',
      'panels.0.printElements.2.options.columns.0.0.formatter2',
    ])
  })

  it('unset evaluated options, as the designer writes them, are nothing to refuse', () => {
    const designed = { panels: [{ printElements: [{ options: { columns: [[{ title: 'a', formatter2: undefined, styler2: '', renderFormatter: null }]] } }] }] }
    expect(unsafeFields(designed)).toEqual([])
  })

  it('escapes every text of the print data', () => {
    expect(escapeData({ bizInfo: { name: '<b>A&B</b>' }, n: 3, lines: [{ remark: '"x"' }] })).toEqual({
      bizInfo: { name: '&lt;b&gt;A&amp;B&lt;/b&gt;' },
      n: 3,
      lines: [{ remark: '&quot;x&quot;' }],
    })
  })
})
