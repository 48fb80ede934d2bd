// `$utils`: the formatters print templates name as text, e.g. `$utils.textFormatter("date")`.
// The renderer inserts what they return as HTML, so every text they make from their own arguments
// is escaped; the values they read from the print data are escaped already (see printSafety.js).
import Decimal from 'decimal.js'
import { ORDERS_TYPES } from '@/utils/constant'
import { formatDate as formatDateText } from '@/utils/date'
import { cent2yuanToFixed, toBigMoney, toFixed } from '@/utils/money'
import { getTypeName } from '@/utils/common'
import { escapeHtml } from './html'

export const PRINT_ORDERS_TYPES = ['sales', 'sales-refund', 'purchase', 'purchase-refund', 'receipt', 'payment']

export const DEFAULT_EXPLAIN_TEXT = '注意：单据中所列货物之数量、质量及单价请及时核验，确认无误后签收，感谢您的支持与配合。'

const isBlank = (value) => value === null || value === undefined || value === ''

export const ordersTypeName = (type) => (PRINT_ORDERS_TYPES.includes(type) ? getTypeName(ORDERS_TYPES, type) : '')

export const formatDate = (value, pattern = 'YYYY-MM-DD HH:mm:ss') => escapeHtml(formatDateText(value, pattern || undefined))

export function yuan2cent(value) {
  try {
    return new Decimal(isBlank(value) ? 0 : value).mul(100).toFixed(1, Decimal.ROUND_HALF_UP)
  } catch {
    return '0.0'
  }
}

export const cent2yuan = (value) => cent2yuanToFixed(isBlank(value) ? 0 : value)

export const formatPrice = (value, digits = 3) => toFixed(isBlank(value) ? 0 : value, digits)

/** The value at a dotted path of an object ("ordersDetail.orders_no"). */
export function valueAt(record, path) {
  return String(path ?? '')
    .split('.')
    .reduce((value, key) => (value !== null && value !== undefined && Object.hasOwn(Object(value), key) ? value[key] : undefined), record)
}

/** A table column formatter: (value, row) → text. */
export function tableColumnFormatter(kind, arg) {
  return (value, row = {}) => {
    if (kind === 'cent2yuan') return cent2yuan(isBlank(value) ? (valueAt(row, arg) ?? 0) : value)
    if (kind === 'formatPrice') {
      const fallback = typeof arg === 'number' ? arg : (valueAt(row, arg) ?? 0)
      return formatPrice(isBlank(value) ? fallback : value)
    }
    return value
  }
}

const cell = (text, colspan, align = 'left') =>
  `<td colspan="${colspan}" style="padding:6px 8px;text-align:${align}">${text}</td>`
const label = (text) => `<td style="padding:6px 0;text-align:center;white-space:nowrap">${text}</td>`

/** Split of n columns into 合计 | capitals | figures, so the row never runs past the table. */
function totalSpans(columnCount) {
  const n = Math.max(3, columnCount)
  const figures = Math.max(1, Math.floor(n / 3))
  return { capitals: n - 1 - figures, figures }
}

/**
 * Footer rows of the goods table: the total in capitals and figures, the remark and the explain
 * text. Every row spans exactly the table's columns (the first header row's count).
 */
export function tableFooterFormatter(settings = {}) {
  const { showRemark = true, showExplain = true, explainText = '' } = settings ?? {}
  return (options, rows, data = {}) => {
    // The library passes its own column rows ({ columns }); a template's JSON has plain lists.
    const firstRow = options?.columns?.[0]
    const columnCount = (Array.isArray(firstRow) ? firstRow : (firstRow?.columns ?? [])).reduce((n, column) => n + (Number(column?.colspan) || 1), 0)
    const n = Math.max(3, columnCount)
    const detail = data?.ordersDetail ?? {}
    const total = detail.orders_total_money ?? 0
    const spans = totalSpans(n)
    const lines = [
      `<tr>${label('合计')}${cell(`(金额大写) ${toBigMoney(total)}`, spans.capitals)}${cell(`(小写)  ${escapeHtml(total)}`, spans.figures)}</tr>`,
    ]
    if (showRemark) lines.push(`<tr>${label('备注')}${cell(detail.remark ?? '', n - 1)}</tr>`)
    if (showExplain) lines.push(`<tr>${cell(escapeHtml(explainText || DEFAULT_EXPLAIN_TEXT), n)}</tr>`)
    return lines.join('')
  }
}

/** A text element formatter: (title, value, options, record) → text. */
export function textFormatter(kind, arg) {
  return (title, value, options, record = {}) => {
    if (kind === 'now') return formatDate(Date.now(), arg)
    if (kind === 'date') return formatDate(value, arg)
    if (kind === 'cent2yuan') return cent2yuan(value)
    if (kind === 'ordersType') {
      const name = ordersTypeName(record?.ordersType)
      return name ? `(${name})` : ''
    }
    return value
  }
}

/** Joins the values at `paths` of the record; empty values are left out. */
export function joinFormatter(separator = '-', ...paths) {
  return (title, value, options, record = {}) =>
    paths
      .map((path) => valueAt(record, path))
      .filter((part) => !isBlank(part))
      .join(escapeHtml(separator ?? '-'))
}

export const printUtils = Object.freeze({
  formatDate,
  yuan2cent,
  cent2yuan,
  formatPrice,
  toBigMoney,
  tableColumnFormatter,
  tableFooterFormatter,
  textFormatter,
  joinFormatter,
})
