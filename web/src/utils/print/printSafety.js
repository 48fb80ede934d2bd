// Print templates and print data never run code. The print designer library evaluates some template
// options as script (formatters, stylers, the page-number format) and inserts texts and field values
// as HTML. So, before anything reaches it:
// - an evaluated option is kept only in the form `$utils.<formatter>(<literal arguments>)`;
// - the page-number format may only name its two placeholders;
// - any other template text holding markup is cleaned by DOMPurify;
// - every text of the print data is HTML-escaped, so a name like "<img onerror=…>" prints as text.
import DOMPurify from 'dompurify'
import { printUtils } from './formatters'
import { escapeHtml } from './html'

export { escapeHtml }

// Options the library hands to eval.
export const EVALUATED_OPTIONS = new Set([
  'formatter',
  'formatter2',
  'styler',
  'styler2',
  'stylerHeader',
  'rowStyler',
  'footerFormatter',
  'groupFormatter',
  'groupFieldsFormatter',
  'groupFooterFormatter',
  'tableSummaryFormatter',
  'renderFormatter',
  'gridColumnsFooterFormatter',
  'rowsColumnsMerge',
])

/** A deep copy of print data with every text escaped; numbers and flags stay as they are. */
export function escapeData(value) {
  if (typeof value === 'string') return escapeHtml(value)
  if (Array.isArray(value)) return value.map(escapeData)
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, escapeData(v)]))
  return value
}

// Tokens of a literal argument list: quoted texts without escapes, numbers, the three constants,
// object keys, and the punctuation of objects and lists. No names, calls or operators.
const LITERAL_TOKEN =
  /\s*(?:"[^"\\\n\r]*"|'[^'\\\n\r]*'|-?\d+(?:\.\d+)?|true|false|null|[A-Za-z_][A-Za-z0-9_]*(?=\s*:)|[{}[\],:])/y

function isLiteralList(text) {
  LITERAL_TOKEN.lastIndex = 0
  let depth = 0
  while (LITERAL_TOKEN.lastIndex < text.length) {
    const start = LITERAL_TOKEN.lastIndex
    const match = LITERAL_TOKEN.exec(text)
    if (!match) return /^\s*$/.test(text.slice(start))
    const token = match[0].trim()
    if (token === '{' || token === '[') depth++
    if (token === '}' || token === ']') depth--
    if (depth < 0) return false
  }
  return depth === 0
}

const FORMATTER_CALL = /^\s*\$utils\.([A-Za-z][A-Za-z0-9]*)\(([\s\S]*)\)\s*$/

/** True for `$utils.<formatter>(<literals>)`, the only form of evaluated option kept. */
export function isAllowedFormatter(text) {
  if (typeof text !== 'string') return false
  const call = FORMATTER_CALL.exec(text)
  return Boolean(call && Object.hasOwn(printUtils, call[1]) && isLiteralList(call[2]))
}

/** The page-number format is evaluated as a template literal: only its placeholders may be used. */
export function isAllowedPaperNumberFormat(text) {
  if (typeof text !== 'string') return false
  const rest = text.replace(/\$\{(paperNo|paperCount)\}/g, '')
  return !/[`\\]|\$\{/.test(rest)
}

const cleanText = (text) => (text.includes('<') ? DOMPurify.sanitize(text) : text)

// The designer writes unset evaluated options as empty: nothing to run.
const isUnset = (value) => value === null || value === undefined || value === ''

function cleanValue(key, value) {
  if (EVALUATED_OPTIONS.has(key)) return isAllowedFormatter(value) ? value : undefined
  if (key === 'paperNumberFormat') return isAllowedPaperNumberFormat(value) ? value : undefined
  if (typeof value === 'string') return cleanText(value)
  if (Array.isArray(value)) return value.map((item) => cleanValue('', item))
  if (value && typeof value === 'object') {
    const clean = {}
    for (const [k, v] of Object.entries(value)) {
      const kept = cleanValue(k, v)
      if (kept !== undefined) clean[k] = kept
    }
    return clean
  }
  return value
}

/** A copy of a template's designer JSON that the library can render without running its texts. */
export function safeTemplateData(data) {
  return data && typeof data === 'object' ? cleanValue('', data) : {}
}

/** The evaluated options of a template that would be dropped, with where they sit (for the designer's save check). */
export function unsafeOptions(data, path = '') {
  if (!data || typeof data !== 'object') return []
  return Object.entries(data).flatMap(([key, value]) => {
    const where = path ? `${path}.${key}` : key
    if (EVALUATED_OPTIONS.has(key)) return isUnset(value) || isAllowedFormatter(value) ? [] : [where]
    if (key === 'paperNumberFormat') return isAllowedPaperNumberFormat(value) ? [] : [where]
    return unsafeOptions(value, where)
  })
}
