// Print templates and print data never run code. The print designer library evaluates some template
// fields as script (formatters, stylers, the page-number format) and writes others into HTML;
// catalog/print-template-fields.json lists them with the rule each is held to, and the back end
// refuses a template that breaks one. Before a template reaches the library, the page holds it to
// the same rules once more (it may have been stored before them, or brought in from elsewhere):
// - an evaluated field is kept only in the form `$utils.<formatter>(<literal arguments>)`;
// - the page-number format may only name its two placeholders, and its markup is cleaned;
// - markup is cleaned down to the table's small formatting subset (DOMPurify);
// - a picture's address, a grouping field list and every other text are dropped when they could
//   leave the attribute or style they are written into;
// - a number the library lays papers out with must be a number within its range: a template where
//   one is not is not laid out at all (without it, or with text there, the library's geometry
//   turns NaN and a table's pagination never ends);
// and every text of the print data is HTML-escaped, so a name like "<img onerror=…>" prints as text.
import DOMPurify from 'dompurify'
import table from '@catalog/print-template-fields.json'
import { escapeHtml } from './html'

export { escapeHtml }

const RULES = new Map(table.fields.map(({ name, rule }) => [name, rule]))
const RANGES = new Map(table.fields.filter(({ rule }) => rule === 'number').map(({ name, range }) => [name, table.ranges[range]]))
// Texts under names the table does not list are plain.
const ruleOf = (key) => RULES.get(key) ?? 'plain'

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

/** True for `$utils.<formatter>(<literals>)`, the only form of evaluated field kept. */
export function isAllowedFormatter(text) {
  if (typeof text !== 'string') return false
  const call = FORMATTER_CALL.exec(text)
  return Boolean(call && table.formatters.includes(call[1]) && isLiteralList(call[2]))
}

/** The page-number format is evaluated as a template literal: only its placeholders may be used. */
export function isAllowedPaperNumberFormat(text) {
  if (typeof text !== 'string') return false
  const rest = text.replace(/\$\{(paperNo|paperCount)\}/g, '')
  return !/[`\\]|\$\{/.test(rest)
}

const holdsRefusedStyle = (text) => table.markup.styleRefused.some((bad) => text.toLowerCase().includes(bad))
const isSafeStyle = (text) => !/[\\&<>]/.test(text) && !holdsRefusedStyle(text)

/** A text that stays inside the attribute or style it is written into. */
export const isPlainText = (text) => !/["'<>\\&]/.test(text) && !holdsRefusedStyle(text)

/** A picture's address that stays inside its attribute: http(s), data:image/ or relative. */
export function isSafeAddress(text) {
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u0020\u007f"'<>\\`]/.test(text)) return false
  const colon = text.indexOf(':')
  const pathStart = text.search(/[/?#]/)
  if (colon < 0 || (pathStart >= 0 && pathStart < colon)) return true
  const scheme = text.slice(0, colon).toLowerCase()
  return scheme === 'http' || scheme === 'https' || (scheme === 'data' && text.slice(colon + 1).toLowerCase().startsWith('image/'))
}

const purify = DOMPurify(window)
// FORCE_BODY puts a <remove> before the text, so that what leads it (a script, say) is parsed into
// the body too; that and the body are the parse's own, not removed from the text.
const MARKUP = { ALLOWED_TAGS: table.markup.tags, ALLOWED_ATTR: table.markup.attributes, ALLOW_DATA_ATTR: false, ALLOW_ARIA_ATTR: false, FORCE_BODY: true }
const SCAFFOLD = new Set(['BODY', 'REMOVE'])
purify.addHook('uponSanitizeAttribute', (node, data) => {
  if (/[<>`]/.test(data.attrValue) || (data.attrName === 'style' && !isSafeStyle(data.attrValue))) data.keepAttr = false
})

// A text area's content is read as text, only its character references decoded.
const referenceReader = document.createElement('textarea')
function decodeReferences(text) {
  referenceReader.innerHTML = text
  return referenceReader.value
}

/** Markup cleaned down to the formatting subset; `removed` when anything had to go. */
function cleanMarkup(text) {
  if (!text.includes('<')) return { text, removed: false }
  const clean = purify.sanitize(text, MARKUP)
  return { text: clean, removed: purify.removed.some((entry) => !SCAFFOLD.has(entry.element?.nodeName)) }
}

// A text under `rule`: what is kept of it (undefined: dropped) and whether it broke the rule.
function reviewText(rule, text) {
  const verdict = (ok, kept = text) => ({ kept: ok ? kept : undefined, refused: !ok })
  if (rule === 'formatter') return verdict(isAllowedFormatter(text))
  if (rule === 'pageNumber') {
    // Checked as the browser reads it, character references decoded: "&#x60;" is a backtick.
    const { text: clean, removed } = cleanMarkup(text)
    const placeholdersOnly = isAllowedPaperNumberFormat(decodeReferences(clean))
    return { kept: placeholdersOnly ? clean : undefined, refused: removed || !placeholdersOnly }
  }
  if (rule === 'markup') {
    const { text: clean, removed } = cleanMarkup(text)
    return { kept: clean, refused: removed }
  }
  if (rule === 'address') return verdict(isSafeAddress(text))
  if (rule === 'fieldList') return verdict(false)
  return verdict(isPlainText(text))
}

// The designer writes unset fields as empty: nothing to run or write.
const isUnset = (value) => value === null || value === undefined || value === ''

function isNumberWithin(key, value) {
  const [least, greatest] = RANGES.get(key)
  return typeof value === 'number' && value >= least && value <= greatest
}

// The value at `key` as the library may have it (undefined: dropped); `unsafe` gets the path and
// rule of every part that broke its rule.
function review(key, value, path, unsafe) {
  const rule = ruleOf(key)
  if (isUnset(value)) return value
  let verdict
  if (rule === 'number') verdict = isNumberWithin(key, value) ? { kept: value, refused: false } : { kept: undefined, refused: true }
  else if (typeof value === 'string') verdict = reviewText(rule, value)
  else if (rule === 'formatter' || rule === 'pageNumber' || (rule === 'fieldList' && !Array.isArray(value))) verdict = { kept: undefined, refused: true }
  else return reviewContainer(value, path, unsafe)
  if (verdict.refused) unsafe.push({ path, rule })
  return verdict.kept
}

function reviewContainer(value, path, unsafe) {
  const at = (part) => (path ? `${path}.${part}` : String(part))
  if (Array.isArray(value)) return value.map((item, n) => review('', item, at(n), unsafe)).filter((item) => item !== undefined)
  if (!value || typeof value !== 'object') return value
  return Object.fromEntries(
    Object.entries(value).flatMap(([k, v]) => {
      const kept = review(k, v, at(k), unsafe)
      return kept === undefined ? [] : [[k, kept]]
    }),
  )
}

/** A copy of a template's designer JSON that the library can render without running its texts. */
export function safeTemplateData(data) {
  return data && typeof data === 'object' ? reviewContainer(data, '', []) : {}
}

export const UNLAYABLE = '模板的位置或尺寸不是有效数值'

/**
 * The copy of safeTemplateData for laying papers out; throws when a number the library lays them
 * out with breaks its rule, as dropping it would leave the library's geometry NaN.
 */
export function printableTemplateData(data) {
  const unsafe = []
  const safe = data && typeof data === 'object' ? reviewContainer(data, '', unsafe) : {}
  const numbers = unsafe.filter(({ rule }) => rule === 'number').map(({ path }) => path)
  if (numbers.length) throw new Error(`${UNLAYABLE}: ${numbers.slice(0, 3).join(', ')}`)
  return safe
}

/** Where a template's designer JSON breaks a rule (the paths the back end would refuse). */
export function unsafeFields(data) {
  const unsafe = []
  if (data && typeof data === 'object') reviewContainer(data, '', unsafe)
  return unsafe.map(({ path }) => path)
}
