// The print template fields the designer library evaluates or writes as HTML
// (catalog/print-template-fields.json), the values their rules allow and refuse
// (catalog/print-template-cases.json), and templates that hold a value in a field where the
// library reads it.
import fieldTable from '../../../catalog/print-template-fields.json' with { type: 'json' }
import ruleCases from '../../../catalog/print-template-cases.json' with { type: 'json' }

export const FIELD_TABLE = fieldTable
export const RULE_CASES = ruleCases.rules

// The element each place of the table sits in.
const ELEMENT_TYPES = { element: 'text', text: 'text', longText: 'longText', html: 'html', image: 'image', table: 'table', column: 'table', elementType: 'text', tableType: 'table', fields: 'text', fonts: 'text' }

/**
 * An element of `type` at `top` holding `fields` ({ name: value }) at `place`. A text shows a field
 * of the data (its test data in the designer); a table lists the goods, grouped by name, with a
 * summary under its column, so that every field of theirs is read.
 */
export function elementWith(place, fields, top = 10) {
  const type = ELEMENT_TYPES[place]
  const element = { options: { left: 10, top, width: 200, height: 20 }, printElementType: { title: '元素', type } }
  if (type === 'text') element.options.field = 'ordersDetail.orders_no'
  if (type === 'table') {
    Object.assign(element.options, { field: 'ordersDetail.orders_goods', tableFooterRepeat: 'last' })
    element.options.columns = [[{ title: '名称', field: 'goods_name', width: 100, checked: true, columnId: 'goods_name', tableSummary: 'text', tableSummaryText: '合计' }]]
    element.printElementType.groupFields = ['goods_name']
  }
  if (place === 'column') Object.assign(element.options.columns[0][0], fields)
  else if (place === 'elementType' || place === 'tableType') Object.assign(element.printElementType, fields)
  else if (place === 'fields') element.options.fields = [{ text: '名称', field: 'goods_name', ...fields }]
  else if (place === 'fonts') element.options.fontList = [{ title: '宋体', value: 'SimSun', ...fields }]
  else Object.assign(element.options, fields)
  return element
}

/** A one-element template holding `value` as the field `name` at `place`, and the path to it. */
export function templateWith(place, name, value) {
  const panel = { width: 210, height: 297 }
  if (place === 'panel') return { data: { panels: [{ ...panel, [name]: value }] }, path: `panels.0.${name}` }
  const paths = { column: 'options.columns.0.0', elementType: 'printElementType', tableType: 'printElementType', fields: 'options.fields.0', fonts: 'options.fontList.0' }
  return {
    data: { panels: [{ ...panel, printElements: [elementWith(place, { [name]: value })] }] },
    path: `panels.0.printElements.0.${paths[place] ?? 'options'}.${name}`,
  }
}

// The refused values of a rule that would run if the library had them: they set window.hacked.
const runningValues = (rule) => RULE_CASES[rule].refused.filter((value) => JSON.stringify(value).includes('window.hacked'))

// A value whose window.hacked says which field ran it.
const tagged = (value, tag) => JSON.parse(JSON.stringify(value).replace(/(window\.hacked ?= ?)(\\?['"])[^'"\\]*\2/g, `$1$2${tag}$2`))

/**
 * A template holding every running value of every field's rule where the library reads that
 * field: the n-th values of all fields of a place share one element on the first panel (three
 * columns of them), the panel fields' n-th values make panel n. The first element is a plain text
 * showing `legible`.
 */
export function hostileTemplate(legible) {
  const byValue = []
  for (const { name, in: places, rule } of FIELD_TABLE.fields) {
    runningValues(rule).forEach((value, n) => {
      byValue[n] ??= {}
      for (const place of places) (byValue[n][place] ??= {})[name] = tagged(value, `${name}@${place}#${n}`)
    })
  }
  const elements = byValue.flatMap((places) => Object.entries(places).filter(([place]) => place !== 'panel'))
  const printElements = [elementWith('text', { title: legible }, 20)]
  elements.forEach(([place, fields], i) => {
    const element = elementWith(place, fields, 50 + 48 * Math.floor(i / 3))
    element.options.left = 20 + 180 * (i % 3)
    element.options.width = 160
    printElements.push(element)
  })
  const panels = byValue.map((places) => ({ width: 210, height: 297, ...places.panel }))
  panels[0].printElements = printElements
  return { panels }
}
