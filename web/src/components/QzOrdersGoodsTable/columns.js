// Base columns of the order line table and how a theme's columns are laid over them.
export const BASE_COLUMNS = Object.freeze([
  { title: '序号', dataIndex: 'index', width: 40, align: 'center', bodyCellClass: 'qz-index-cell', headerCellClass: 'qz-index-cell' },
  { title: '操作', dataIndex: 'action', width: 60, align: 'center' },
  { title: '商品名称', dataIndex: 'goods_name', width: 160, align: 'left', ellipsis: true },
  { title: '商品编号', dataIndex: 'goods_no', width: 140, align: 'left', ellipsis: true },
  { title: '规格属性', dataIndex: 'goods_spec', width: 140, align: 'left', ellipsis: true },
  { title: '单位', dataIndex: 'goods_unit', width: 90, align: 'center' },
  { title: '数量', dataIndex: 'goods_cnt', width: 90, align: 'center', inputTrigger: true },
  { title: '原价(元)', dataIndex: 'goods_ori_price', width: 100, align: 'right', inputTrigger: true },
  { title: '折扣(%)', dataIndex: 'goods_rate', width: 100, align: 'right', inputTrigger: true },
  { title: '单价(元)', dataIndex: 'goods_price', width: 100, align: 'right', inputTrigger: true },
  { title: '金额(元)', dataIndex: 'total_money', width: 100, align: 'right' },
  { title: '备注', dataIndex: 'remark', width: 100, align: 'left', ellipsis: true },
])
const BASE_BY_FIELD = Object.fromEntries(BASE_COLUMNS.map((column) => [column.dataIndex, column]))

// Fields whose stored value is money, for read-only text.
export const MONEY_FIELDS = new Set([
  'goods_price',
  'goods_ori_price',
  'total_money',
  'total_ori_money',
  'price',
  'bid_price',
  'min_price',
  'market_price',
  'cost_price',
  'cost_money',
])

const cellOf = (column) => ({ ...column, slotName: BASE_BY_FIELD[column.dataIndex] ? `cell-${column.dataIndex}` : 'cell-extra' })

/** The table's columns: the base ones, or 序号 + 操作 + the theme (without the picture) + slot columns. */
export function shownColumns(themeColumns = [], slotColumns = []) {
  const slots = slotColumns.map((column) => ({ ...column, slotName: column.slotName ?? column.dataIndex, isSlot: true }))
  if (!themeColumns.length) return [...BASE_COLUMNS.map(cellOf), ...slots]
  const merged = themeColumns
    .filter((column) => column.name !== 'goods_img')
    .map((column) => {
      const base = BASE_BY_FIELD[column.name]
      return cellOf({
        ...column,
        dataIndex: column.name,
        title: column.label || base?.title,
        width: Number(column.widthPc) || base?.width || 120,
        align: column.align ?? base?.align ?? 'center',
        ellipsis: true,
        tooltip: true,
      })
    })
  return [cellOf(BASE_COLUMNS[0]), cellOf(BASE_COLUMNS[1]), ...merged, ...slots]
}

export const isBaseField = (field) => Object.hasOwn(BASE_BY_FIELD, field)

// Text columns give up width first when the table is narrower than its columns, so the unit,
// quantity and money columns keep theirs and stay in view; a text is shortened, never a figure,
// and still shows four characters before its ellipsis (past that the table scrolls sideways).
const TEXT_FIELDS = new Set(['goods_name', 'goods_no', 'goods_spec', 'remark'])
// Low enough that every column but the remark fits the form at 1280×800.
const MIN_TEXT_WIDTH = { goods_name: 100 }
const MIN_WIDTH = 80
const shrinks = (column) => TEXT_FIELDS.has(column.dataIndex) || (!isBaseField(column.dataIndex) && !column.isSlot && (column.inputType ?? 'text') === 'text')

/** The columns laid into `available` px: text columns narrowed towards their minimum as needed. */
export function fitColumns(columns, available) {
  const total = columns.reduce((sum, column) => sum + column.width, 0)
  if (!(available > 0) || total <= available) return columns
  const spare = (column) => (shrinks(column) ? Math.max(column.width - (MIN_TEXT_WIDTH[column.dataIndex] ?? MIN_WIDTH), 0) : 0)
  const room = columns.reduce((sum, column) => sum + spare(column), 0)
  if (!room) return columns
  const share = Math.min((total - available) / room, 1)
  return columns.map((column) => (spare(column) ? { ...column, width: Math.floor(column.width - spare(column) * share) } : column))
}
