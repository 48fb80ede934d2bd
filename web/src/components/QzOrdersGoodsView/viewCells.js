// Read-only order lines: the columns (base, or 序号 + the theme's), each cell's text, the summary row.
import Decimal from 'decimal.js'
import { cent2yuanToFixed, roundTo } from '@/utils/money'

export const VIEW_COLUMNS = Object.freeze([
  { title: '序号', dataIndex: 'index', width: 60, align: 'center' },
  { title: '商品名称', dataIndex: 'goods_name', width: 160, align: 'left' },
  { title: '商品编号', dataIndex: 'goods_no', width: 140 },
  { title: '规格属性', dataIndex: 'goods_spec', width: 140 },
  { title: '单位', dataIndex: 'goods_unit', width: 90, align: 'center' },
  { title: '数量', dataIndex: 'goods_cnt', width: 90, align: 'center' },
  { title: '原价(元)', dataIndex: 'goods_ori_price', width: 100, align: 'right' },
  { title: '折扣(%)', dataIndex: 'goods_rate', width: 100, align: 'right' },
  { title: '单价(元)', dataIndex: 'goods_price', width: 100, align: 'right' },
  { title: '金额(元)', dataIndex: 'total_money', width: 100, align: 'right' },
  { title: '备注', dataIndex: 'remark' },
])
const BASE = Object.fromEntries(VIEW_COLUMNS.map((column) => [column.dataIndex, column]))
const MONEY = new Set(['goods_ori_price', 'goods_price', 'total_money'])
const ROUNDED = new Set(['goods_cnt', 'goods_rate'])
const TRACE_TAGS = { 1: 'SN', 2: 'BN', 3: 'BS' }

const isEmpty = (value) => value === undefined || value === null || value === ''
const isAmount = (column) => ['amount', 'money'].includes(column.valueType)

/** The columns shown: the base ones, or 序号 and the theme's columns (no picture, no number) over them. */
export function viewColumns(themeColumns = []) {
  if (!themeColumns?.length) return VIEW_COLUMNS.map((column) => ({ ...column, slotName: 'cell' }))
  const merged = themeColumns
    .filter((column) => column.name !== 'goods_img' && column.name !== 'goods_no')
    .map((column) => {
      const base = BASE[column.name]
      return {
        ...column,
        dataIndex: column.name,
        title: column.label || base?.title,
        width: Number(column.widthPc) || base?.width || 120,
        align: base?.align,
        slotName: 'cell',
      }
    })
  return [{ ...VIEW_COLUMNS[0], slotName: 'cell' }, ...merged]
}

export const hasPicture = (themeColumns = []) => (themeColumns ?? []).some((column) => column.name === 'goods_img')

export const pictureUrl = (img) => `${img || 'static/images/empty.png'}?x-oss-process=image/resize,w_600`

export const traceTag = (line) => TRACE_TAGS[Number(line?.trace_type)] ?? ''

/** The index cell: 退货 / 换货 / 赠品, else the row number. */
export function indexCell(line, rowIndex) {
  if (line.biz_type === 'return') return { text: '退货', tone: 'danger' }
  if (line.biz_type === 'exchange') return { text: '换货', tone: 'primary' }
  if (line.gift) return { text: '赠品', tone: '' }
  return { text: String(rowIndex + 1), tone: '' }
}

/** Text of a plain cell (every column but 序号 and 商品名称). */
export function cellText(line, column) {
  const field = column.dataIndex
  const value = line[field]
  if (MONEY.has(field)) return cent2yuanToFixed(value ?? 0)
  if (ROUNDED.has(field)) return isEmpty(value) ? '' : String(roundTo(value, 3))
  if (BASE[field]) return value ?? ''
  if (column.inputType === 'boolean') return value ? '√' : ''
  if (['digit', 'number'].includes(column.inputType) && isAmount(column)) return isEmpty(value) ? '' : cent2yuanToFixed(value)
  return value ?? ''
}

const sumOf = (lines, field) =>
  lines.reduce((sum, line) => {
    try {
      return sum.plus(isEmpty(line[field]) ? 0 : new Decimal(line[field]))
    } catch {
      return sum
    }
  }, new Decimal(0))

/**
 * The summary row: 合计 under the goods name, the amount total as yuan, every other summed column
 * rounded to three decimals (an amount column as yuan, like its cells).
 */
export function summaryRow(lines, columns) {
  const row = { goods_name: '合计' }
  for (const column of columns) {
    const field = column.dataIndex
    if (field !== 'total_money' && !column.sum) continue
    const sum = sumOf(lines, field)
    if (field === 'total_money' || MONEY.has(field) || isAmount(column)) row[field] = cent2yuanToFixed(sum.toNumber())
    else row[field] = sum.isZero() ? '' : String(roundTo(sum, 3))
  }
  return row
}
