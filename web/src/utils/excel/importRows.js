// Checks imported rows against the page's column rules and maps them to field names.
// Goods sheets also get their row-group checks: sub-rows, units with conversions, options.
import Schema from 'async-validator'

const GOODS_NAME = '商品名称'
const SPEC = '规格型号'
const UNIT = '单位'
const SHEET_ROW_OFFSET = 3

// Keys of a column rule that are ours, not the validation library's.
const OWN_RULE_KEYS = ['name', 'formatter', 'goodsLevel']

const blank = (value) => value === undefined || value === null || String(value).trim() === ''
const text = (value) => (blank(value) ? '' : String(value).trim())
const rulesOf = (descriptor) => Object.entries(descriptor ?? {})

function schemaOf(descriptor, { subRow }) {
  const rules = rulesOf(descriptor)
    .filter(([, rule]) => !(subRow && rule.goodsLevel))
    .map(([header, rule]) => [header, Object.fromEntries(Object.entries(rule).filter(([key]) => !OWN_RULE_KEYS.includes(key)))])
  return new Schema(Object.fromEntries(rules))
}

async function ruleErrors(schema, row) {
  try {
    await schema.validate(row, { suppressWarning: true })
    return ''
  } catch (failure) {
    return (failure?.errors ?? [failure]).map((error) => `[${error.field ?? ''}]：${error.message}`).join('; ')
  }
}

const unitFormatError = (value) => `单位【${value}】格式错误（应为：单位名(=换算数量基础单位)，例如：箱(=12瓶)）`
const CONVERSION = /^(\d+(?:\.\d+)?)(.*)$/

/** `{ unit, scale, baseUnit }` of a unit text such as 瓶 or 箱(=12瓶); throws on a malformed one. */
export function parseUnitText(value) {
  const source = text(value)
  if (!source) return { unit: '', scale: 1, baseUnit: '' }
  const open = Math.max(source.lastIndexOf('('), source.lastIndexOf('（'))
  const closed = source.endsWith(')') || source.endsWith('）')
  const inside = closed && open >= 0 ? source.slice(open + 1, -1).trim() : ''
  if (inside.startsWith('=')) {
    const unit = source.slice(0, open).trim()
    const [, number, baseUnit] = inside.slice(1).trim().match(CONVERSION) ?? []
    const scale = Number(number)
    if (!unit || !(scale > 0) || !baseUnit?.trim()) throw new Error(unitFormatError(source))
    return { unit, scale, baseUnit: baseUnit.trim() }
  }
  if (/[(（]\s*=/.test(source)) throw new Error(unitFormatError(source))
  return { unit: source, scale: 1, baseUnit: '' }
}

/** Rows of one goods: its goods row and the sub-rows below it, as [start, end) indexes. */
function checkSpecsOfGroup(rows, start, end, specCount, report) {
  if (specCount < 2) return
  for (let i = start; i < end; i++) {
    if (blank(rows[i][SPEC])) report(i, '规格型号不能为空（多规格商品的每个单位行都需单独填写规格型号）')
  }
}

async function checkGoodsRow(row, { index, groupStart, seen, schemas, report }) {
  const subRow = blank(row[GOODS_NAME])
  const errors = await ruleErrors(subRow ? schemas.sub : schemas.goods, row)
  if (errors) return report(index, errors)
  if (blank(row[UNIT])) return report(index, '单位不能为空（每个单位行都需单独填写，多单位请写为：箱(=12瓶)）')
  let unit
  try {
    unit = parseUnitText(row[UNIT])
  } catch (error) {
    return report(index, error.message)
  }
  if (index === groupStart && unit.baseUnit && unit.baseUnit !== unit.unit) {
    return report(index, `该行是商品基础单位行，单位只能填【${unit.baseUnit}】（其他单位请填在后续行，写法：箱(=12${unit.baseUnit})）`)
  }
  const key = `${text(row[SPEC])}__${unit.unit}`
  if (seen.has(key)) {
    return report(index, `规格型号【${text(row[SPEC])}】+ 单位【${unit.unit}】重复（第【${seen.get(key) + SHEET_ROW_OFFSET}】行已存在）`)
  }
  seen.set(key, index)
}

async function goodsRowErrors(rows, schemas, report) {
  let seen = new Map()
  let specs = new Set()
  let groupStart = 0
  for (const [index, row] of rows.entries()) {
    const subRow = blank(row[GOODS_NAME])
    if (index === 0 && subRow) report(index, '商品名称不能为空（子规格行之前必须存在商品行）')
    if (!subRow) {
      checkSpecsOfGroup(rows, groupStart, index, specs.size, report)
      seen = new Map()
      specs = new Set()
      groupStart = index
    }
    if (!blank(row[SPEC])) specs.add(text(row[SPEC]))
    await checkGoodsRow(row, { index, groupStart, seen, schemas, report })
  }
  checkSpecsOfGroup(rows, groupStart, rows.length, specs.size, report)
}

/**
 * Every bad row, by its row number in the sheet, as one text per row (its first fault);
 * empty when all rows pass. `goodsRows` turns on the goods sheet's row-group checks.
 */
export async function validateRows(rows, descriptor, { goodsRows = false } = {}) {
  const faults = new Map()
  const report = (index, message) => {
    if (!faults.has(index)) faults.set(index, `数据校验错误：第【${index + SHEET_ROW_OFFSET}】行，${message}`)
  }
  const schemas = { goods: schemaOf(descriptor, { subRow: false }), sub: schemaOf(descriptor, { subRow: true }) }
  if (goodsRows) await goodsRowErrors(rows, schemas, report)
  else {
    for (const [index, row] of rows.entries()) {
      const errors = await ruleErrors(schemas.goods, row)
      if (errors) report(index, errors)
    }
  }
  return [...faults.entries()].sort(([a], [b]) => a - b).map(([, message]) => message)
}

/** Each row as an object of the rules' field names; columns without a rule are dropped. */
export function mapRows(rows, descriptor) {
  return rows.map((row) => {
    const mapped = {}
    for (const [header, value] of Object.entries(row)) {
      const rule = Object.hasOwn(descriptor ?? {}, header) ? descriptor[header] : null
      if (!rule?.name) continue
      mapped[rule.name] = rule.formatter ? rule.formatter(header, value, rule, row) : value
    }
    return mapped
  })
}
