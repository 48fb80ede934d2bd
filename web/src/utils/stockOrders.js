// Stock documents on the page: business types by direction, names and links of the related
// party and source document, lines made from an order, and the trace checks before saving.
import Decimal from 'decimal.js'
import { BIZ_TARGET_TYPES, ORDERS_TYPES, STOCK_FLOW_TYPES } from '@/utils/constant'

const dec = (value) => {
  try {
    return new Decimal(value === '' || value === null || value === undefined ? 0 : value)
  } catch {
    return new Decimal(0)
  }
}
const round3 = (value) => dec(value).toDecimalPlaces(3, Decimal.ROUND_HALF_UP).toNumber()
const hasValue = (value) => value !== undefined && value !== null && value !== ''

export const TRACE_SERIAL = 1
export const TRACE_BATCH = 2
export const TRACE_BOTH = 3

const SOURCE_DIRECTION = { sales: 'outstock', 'purchase-refund': 'outstock', purchase: 'instock', 'sales-refund': 'instock' }

/** "instock" or "outstock": a source document decides, else the query's `type`. */
export function directionOf(queryType, sourceType) {
  return SOURCE_DIRECTION[sourceType] ?? (queryType === 'instock' ? 'instock' : 'outstock')
}

/** Business types offered for a direction (库存调整 never). */
export function stockTypesFor(direction) {
  return STOCK_FLOW_TYPES.filter((item) => (direction === 'instock' ? item.value > 0 : item.value < 0))
}

/** The starting type: the one made for the source's kind, else the last offered (其他入库 / 其他出库). */
export function initialStockType(direction, sourceType) {
  const offered = stockTypesFor(direction)
  if (sourceType) return offered.find((item) => item.refOrdersType === sourceType)?.value ?? offered.at(-1).value
  return offered.at(-1).value
}

export const stockTypeName = (value) => STOCK_FLOW_TYPES.find((item) => item.value === Number(value))?.name ?? ''

/** Detail path of a document of `ordersType` ("" when the type has no detail page). */
export function ordersDetailPath(ordersType, id) {
  const url = ORDERS_TYPES.find((item) => item.value === ordersType)?.detailUrl
  return url && id ? `${url}/${id}` : ''
}

/** The business party as the lists show it. */
export function bizNameOf(record) {
  if (record?.biz_name) return record.biz_name
  const extend = record?.rel_extend
  if (!extend) return ''
  const kind = BIZ_TARGET_TYPES.find((item) => item.code === extend.type)?.name ?? '系统'
  return `[${kind}]-${extend.name ?? ''}`
}

/** The party's own page: a customer's detail; suppliers have none, so their list. "" for others. */
export function bizHomePath(record) {
  if (!record?.biz_id) return ''
  const type = Number(record.biz_type)
  if (type === 1) return `/store/detail/${record.biz_id}`
  if (type === 2) return '/supplier/index'
  return ''
}

/** The party and source fields of a stock document made from a trade document. */
export function headerFromSource(source, sourceType) {
  const storeId = source.store_id || ''
  const supplierId = source.supplier_id || ''
  return {
    biz_id: storeId || supplierId || '',
    biz_name: storeId ? (source.store?.name ?? '') : supplierId ? (source.supplier?.name ?? '') : '',
    biz_type: storeId ? 1 : supplierId ? 2 : 0,
    rel_orders_id: source._id ?? '',
    rel_orders_no: source.orders_no ?? '',
    rel_orders_type: sourceType,
  }
}

const COPIED = ['goods_id', 'goods_sku_id', 'goods_img', 'goods_no', 'goods_name', 'goods_spec', 'goods_unit', 'remark', 'unit_type', 'trace_type']

/**
 * Lines still to be applied to stock, money in fen. A line keeps the sign of its remainder, so a
 * return line stays a return; its limits hold the size between 1 (or the remainder, when smaller)
 * and the remainder.
 */
export function linesFromSource(sourceLines = []) {
  const lines = []
  for (const src of sourceLines) {
    const remain = dec(src.goods_cnt).minus(dec(src.stock_cnt))
    if (remain.isZero()) continue
    const size = remain.abs()
    const least = Decimal.min(size, 1)
    const line = { snlist: [...(src.snlist ?? [])], bnlist: [...(src.bnlist ?? [])] }
    for (const key of COPIED) if (hasValue(src[key])) line[key] = src[key]
    line.goods_price = hasValue(src.cost_price) ? src.cost_price : (src.goods_price ?? 0)
    line.goods_cnt = remain.toNumber()
    if (hasValue(src.line_id)) line.src_line_id = src.line_id
    line.__max_goods_cnt = remain.isNeg() ? least.neg().toNumber() : size.toNumber()
    line.__min_goods_cnt = remain.isNeg() ? remain.toNumber() : least.toNumber()
    lines.push(line)
  }
  return lines
}

/** The largest size a line made from an order may take, or 0 when it has no limit. */
export function lineLimit(line) {
  if (!line?.src_line_id) return 0
  return Decimal.max(dec(line.__max_goods_cnt).abs(), dec(line.__min_goods_cnt).abs()).toNumber()
}

/** Text of the trace button of a line. */
export function traceButtonText(line) {
  const serials = line.snlist?.length ?? 0
  const batches = line.bnlist?.length ?? 0
  const mode = Number(line.trace_type)
  if (mode === TRACE_SERIAL) return serials ? `已录 ${serials}` : '录入序列号'
  if (mode === TRACE_BATCH) return batches ? `已录 ${batches}` : '录入批次'
  if (mode === TRACE_BOTH) return serials || batches ? `${batches}批次/${serials}序列号` : '录入明细'
  return ''
}

export const TRACE_TAGS = {
  [TRACE_SERIAL]: { text: '序列号', color: 'blue' },
  [TRACE_BATCH]: { text: '批次', color: 'orange' },
  [TRACE_BOTH]: { text: '批次+序列号', color: 'purple' },
}

/** Scale of a unit in a unit list (1 when it is the base unit or unknown). */
export function unitScale(unitList, unit) {
  return Number((unitList ?? []).find((item) => item.unit === unit)?.scale) || 1
}

/** The base unit of a goods: the unit of scale 1, else its main unit. */
export function baseUnitOf(goods) {
  return (goods?.unit_list ?? []).find((item) => Number(item.scale) === 1)?.unit || goods?.unit || ''
}

/**
 * Sets a traced line from the base-unit quantity its entries add up to. Entries are always in base
 * units; a hand-made line in a larger unit moves to the base unit so its quantity stays exact, while a
 * line made from an order keeps the order's unit (the order's remainder is counted in it).
 */
export function applyTracedQty(line, baseQty, { scale = 1, baseUnit = '' } = {}) {
  const sign = dec(line.goods_cnt).isNeg() ? -1 : 1
  if (scale !== 1 && !line.src_line_id && baseUnit) {
    line.goods_price = round3(dec(line.goods_price).div(scale))
    line.goods_unit = baseUnit
    line.goods_cnt = round3(dec(baseQty).times(sign))
  } else {
    line.goods_cnt = round3(dec(baseQty).div(scale).times(sign))
  }
  line.total_money = round3(dec(line.goods_cnt).times(dec(line.goods_price)))
  return line
}

/**
 * The first trace fault of the lines about to be saved, or "". Serial counts and batch totals are
 * compared with the line's size in base units (`scaleOf(line)` gives its unit's scale).
 */
export function traceFault(lines, scaleOf = () => 1) {
  for (const [index, line] of lines.entries()) {
    const mode = Number(line.trace_type)
    if (!(mode > 0)) continue
    const head = `#${index + 1}:「${line.goods_name}」`
    const serial = mode === TRACE_SERIAL || mode === TRACE_BOTH
    const batch = mode === TRACE_BATCH || mode === TRACE_BOTH
    const serials = line.snlist ?? []
    const batches = line.bnlist ?? []
    const base = dec(line.goods_cnt).abs().times(scaleOf(line))
    if (serial && !serials.length) return `${head}请录入序列号明细`
    if (batch && !batches.length) return `${head}请录入批次明细`
    if (serial && !base.equals(serials.length)) return `${head}数量与序列号个数不一致`
    if (batch) {
      const total = batches.reduce((sum, entry) => sum.plus(dec(entry.quantity)), dec(0))
      if (total.minus(base).abs().gt(0.001)) return `${head}批次数量合计与商品数量不一致`
    }
  }
  return ''
}
