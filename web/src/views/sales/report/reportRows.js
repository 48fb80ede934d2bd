// What the sales report pages read off a statistics row: its name on each page, where it drills
// to, and its figures as shown. Cost and profit come only to members allowed to see them.
import { cent2yuanToFixed, toFixed } from '@/utils'

export const REPORT_TABS = [
  { key: 'store', title: '按客户', code: 'sales-store-report' },
  { key: 'goods', title: '按商品', code: 'sales-goods-report' },
  { key: 'category', title: '按分类', code: 'sales-category-report' },
  { key: 'brand', title: '按品牌', code: 'sales-brand-report' },
  { key: 'member', title: '按员工', code: 'sales-member-report' },
]

const OTHER = '其他'
const firstOf = (row, keys) => keys.map((key) => row?.[key]).find((value) => value) || OTHER

export const mainRowName = (row) => firstOf(row, ['biz_name', 'goods_name', 'category_name', 'brand_name'])
// The customer and employee drill pages.
export const partyRowName = (row) => firstOf(row, ['name', 'goods_name', 'date'])
// The goods, category and brand drill page.
export const goodsRowName = (row) => firstOf(row, ['name', 'biz_name', 'store_name', 'date'])

/** The drill page of a main-page row of the report `type`. */
export function drillPath(type, row) {
  if (type === 'store') return `/sales/report/storeReport/${row._id || row.biz_id}`
  if (type === 'member') return `/sales/report/memberReport/${row._id || 'creator'}`
  return `/sales/report/goodsReport/${row._id || row.category_id}`
}

export const hasCosts = (row) => row?.total_cost_amount !== undefined && row?.total_cost_amount !== null
export const yuanText = (fen) => cent2yuanToFixed(fen ?? 0, 2)
export const rateText = (rate) => `${toFixed(rate ?? 0, 3)}%`
