// The query form of the trade document lists: its model, the choices each kind offers, the query it
// sends and the values a list takes over from its route.
import dayjs from 'dayjs'

const ALL = { label: '全 部', value: '' }

// A list offers the states of its own kind: refunds are never 待发货, purchases are 入库 not 出库.
export const STATE_CHOICES = {
  sales: [ALL, { label: '待审核', value: 0 }, { label: '待出库', value: 1 }, { label: '待发货', value: 2 }, { label: '待签收', value: 3 }, { label: '已完成', value: 9 }],
  'sales-refund': [
    ALL,
    { label: '待审核', value: 0 },
    { label: '待入库', value: 1 },
    { label: '已入库', value: 2 },
    { label: '待完成', value: 3 },
    { label: '已完成', value: 9 },
  ],
  purchase: [
    ALL,
    { label: '待审核', value: 0 },
    { label: '出入库', value: 1 },
    { label: '已入库', value: 2 },
    { label: '待完成', value: 3 },
    { label: '已完成', value: 9 },
  ],
  'purchase-refund': [
    ALL,
    { label: '待审核', value: 0 },
    { label: '出入库', value: 1 },
    { label: '已出库', value: 2 },
    { label: '待完成', value: 3 },
    { label: '已完成', value: 9 },
  ],
}

export const SETTLE_CHOICES = [ALL, { label: '未结算', value: 0 }, { label: '未结清', value: 1 }, { label: '已结清', value: 9 }]

const CUSTOMER_KEYS = [
  { label: '全部', value: '', placeholder: '输入单号/客户/备注查询' },
  { label: '单号', value: 'orderno', placeholder: '输入订单号查询' },
  { label: '客户', value: 'store', placeholder: '输入客户名称或拼音首字母查询' },
  { label: '商品', value: 'goods', placeholder: '输入商品名称或编号查询' },
  { label: '备注', value: 'remark', placeholder: '输入备注信息关键字查询' },
]
const SUPPLIER_KEYS = [
  { label: '全部', value: '', placeholder: '输入单号/供应商/备注查询' },
  { label: '单号', value: 'orderno', placeholder: '输入订单号查询' },
  { label: '供应商', value: 'supplier', placeholder: '输入供应商或拼音首字母查询' },
  { label: '商品', value: 'goods', placeholder: '输入商品名称或编号查询' },
  { label: '备注', value: 'remark', placeholder: '输入备注信息关键字查询' },
]
export const keywordKinds = (mode) => (mode === 'purchase' ? SUPPLIER_KEYS : CUSTOMER_KEYS)

/** The last 90 days, from the start of the first day to the end of today. */
export const defaultRange = (now = Date.now()) => [dayjs(now).subtract(90, 'day').startOf('day').valueOf(), dayjs(now).endOf('day').valueOf()]

/** The model of the form: sales lists pick a customer and areas, purchase lists a supplier. */
export function blankFilter(mode = 'sales', now = Date.now()) {
  // A sales list opened from a report row also keeps the row's category or brand, which the form
  // does not show; 重置 clears them.
  const party = mode === 'purchase' ? { supplierId: '' } : { storeId: '', areaIds: [], categoryId: '', brandId: '' }
  return {
    dateRange: defaultRange(now),
    ordersNo: '',
    ...party,
    goodsId: '',
    memberIds: [],
    warehouseIds: [],
    state: '',
    settleState: [],
    keyword: '',
    keytype: '',
  }
}

const isBlank = (value) => value === '' || value === null || value === undefined

// A list loses its empty entries; a single chosen state becomes a list of one; 0 and "" go as they are.
function choice(value) {
  if (Array.isArray(value)) return value.filter((entry) => !isBlank(entry))
  return value ? [value] : value
}

/** The query the list sends. */
export function filterQuery(form) {
  const { dateRange, ...query } = JSON.parse(JSON.stringify(form))
  if (Array.isArray(dateRange) && dateRange.length === 2 && dateRange[0] && dateRange[1]) {
    query.startDay = dateRange[0]
    query.endDay = dateRange[1]
  }
  query.state = choice(query.state)
  query.settleState = choice(query.settleState)
  return query
}

/** The form after `setForm`: the range from both days, the rest from the values or blank. */
export function filterFromValues(form, values = {}) {
  const next = {
    ...form,
    keyword: values.keyword ?? '',
    goodsId: values.goodsId ?? '',
    memberIds: values.memberIds ?? [],
    warehouseIds: values.warehouseIds ?? [],
    settleState: values.settleState ?? [],
    state: values.state ?? '',
  }
  if ('storeId' in form)
    Object.assign(next, { storeId: values.storeId ?? '', areaIds: values.areaIds ?? [], categoryId: values.categoryId ?? '', brandId: values.brandId ?? '' })
  if ('supplierId' in form) next.supplierId = values.supplierId ?? ''
  if (values.startDay && values.endDay) next.dateRange = [Number(values.startDay), Number(values.endDay)]
  return next
}

/**
 * What a list opened from another page takes from its route: both days (as numbers) or neither,
 * the customer, the goods, its category or brand, one member and the states (numbers). `null`
 * when the route names none of them.
 */
export function filterFromRoute(query = {}) {
  const values = {}
  const start = Number(query.startDay)
  const end = Number(query.endDay)
  if (query.startDay && query.endDay && Number.isFinite(start) && Number.isFinite(end)) Object.assign(values, { startDay: start, endDay: end })
  for (const key of ['storeId', 'goodsId', 'categoryId', 'brandId']) if (query[key]) values[key] = String(query[key])
  if (query.memberId) values.memberIds = [String(query.memberId)]
  const states = [query.state ?? []].flat().filter((state) => state !== '' && Number.isInteger(Number(state)))
  if (states.length) values.state = states.map(Number)
  return Object.keys(values).length ? values : null
}
