// The three drill pages of the sales report and what differs between them: the target's kind,
// the subtitle, the second groupings, how rows are named, and the filters the detail dialog hands
// on to the order and refund lists. A category, brand or date row carries its own filter on, so
// the list shows the documents behind the figure.
import dayjs from 'dayjs'
import { STATE_CHOICES } from '../components/filterOrders'
import { goodsRowName, partyRowName } from './reportRows'

const GOODS_LABELS = { goods: '商品', category: '类别', brand: '品牌' }

export const DRILL_PAGES = {
  store: {
    kind: 'store',
    typeOf: () => 'store',
    label: () => ' 客户:',
    tabs: [
      { key: 'goods', title: '按商品统计' },
      { key: 'date', title: '按日期统计' },
    ],
    goodsCards: false,
    rowName: partyRowName,
  },
  goods: {
    kind: 'goods',
    typeOf: (query) => (GOODS_LABELS[query?.type] ? String(query.type) : 'goods'),
    label: (type) => `${GOODS_LABELS[type]}:`,
    titleFirst: true,
    tabs: [
      { key: 'store', title: '按客户统计' },
      { key: 'date', title: '按日期统计' },
    ],
    goodsCards: true,
    rowName: goodsRowName,
  },
  member: {
    kind: 'member',
    typeOf: () => 'member',
    label: () => ' 成员:',
    tabs: [
      { key: 'store', title: '按客户统计' },
      { key: 'goods', title: '按商品统计' },
      { key: 'date', title: '按日期统计' },
    ],
    goodsCards: false,
    rowName: partyRowName,
  },
}

/** viewMode and list filters of the detail dialog for a row of a drill page's tab. */
export function detailParams(kind, { tab, row, targetId, type, startDay, endDay }) {
  const period = tab === 'date' && row.date ? { startDay: row.date, endDay: row.date } : { startDay, endDay }
  const params = { ...period, type }
  if (kind === 'goods') {
    params.viewMode = 'goods'
    if (tab === 'store') params.storeId = row._id
    const target = { goods: 'goodsId', category: 'categoryId', brand: 'brandId' }[type]
    params[target] = targetId
    return params
  }
  params.viewMode = tab === 'goods' ? 'goods' : 'orders'
  if (kind === 'store') params.storeId = targetId
  if (kind === 'member') {
    params.memberId = targetId
    if (tab === 'store') params.storeId = row._id
  }
  if (tab === 'goods') params.goodsId = row._id
  return params
}

const LISTS = {
  orders: { path: '/sales/orders/ordersList', kind: 'sales' },
  refund: { path: '/sales/orders/refundList', kind: 'sales-refund' },
}
// The report counts approved documents only: every state but 待审核.
const countedStates = (kind) => STATE_CHOICES[kind].map((choice) => choice.value).filter((value) => value !== '' && value > 0)

/**
 * Where 详细 of the detail dialog goes: the order (`orders`) or refund list with the dialog's
 * filters, the counted states, and the days as moments from the first ms of the first day to
 * the last of the last.
 */
export function listRoute(which, params, now = Date.now()) {
  const { path, kind } = LISTS[which]
  const { title: _title, viewMode: _mode, type: _type, startDay, endDay, ...filters } = params
  const days = startDay && endDay ? { startDay: dayjs(startDay).startOf('day').valueOf(), endDay: dayjs(endDay).endOf('day').valueOf() } : {}
  const query = Object.fromEntries(Object.entries({ ...filters, ...days }).filter(([, value]) => value !== undefined && value !== null && value !== ''))
  return { path, query: { ...query, state: countedStates(kind), t: now } }
}
