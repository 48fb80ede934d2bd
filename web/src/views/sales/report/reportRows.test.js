import dayjs from 'dayjs'
import { describe, expect, it } from 'vitest'
import { drillPath, goodsRowName, mainRowName, partyRowName, rateText } from './reportRows'
import { DRILL_PAGES, detailParams, listRoute } from './drillPages'
import { filterFromRoute } from '../components/filterOrders'

describe('sales report rows', () => {
  it.each([
    ['member', { _id: '' }, '/sales/report/memberReport/creator'],
    ['member', { _id: 'm1' }, '/sales/report/memberReport/m1'],
    ['category', { _id: '', category_id: 'c7' }, '/sales/report/goodsReport/c7'],
    ['brand', { _id: 'b1' }, '/sales/report/goodsReport/b1'],
    ['store', { _id: '', biz_id: 's1' }, '/sales/report/storeReport/s1'],
  ])('a %s row %j drills to %s', (type, row, path) => {
    expect(drillPath(type, row)).toBe(path)
  })

  it('names rows by the first field each page reads, else 其他', () => {
    expect(mainRowName({ biz_name: '', goods_name: '可乐', name: 'x' })).toBe('可乐')
    expect(mainRowName({ category_id: 'none' })).toBe('其他')
    expect(partyRowName({ date: '2027-01-13' })).toBe('2027-01-13')
    expect(goodsRowName({ store_name: '乙商店', date: 'd' })).toBe('乙商店')
  })

  it('shows shares with three decimals, or two when the third is 0', () => {
    expect(rateText(29.41)).toBe('29.41%')
    expect(rateText(12.345)).toBe('12.345%')
    expect(rateText(undefined)).toBe('0.00%')
  })
})

describe('drill pages', () => {
  const period = { startDay: '2027-01-01', endDay: '2027-01-31' }

  it('the goods page takes its kind from the query, goods by default', () => {
    expect(DRILL_PAGES.goods.typeOf({ type: 'category' })).toBe('category')
    expect(DRILL_PAGES.goods.typeOf({ type: 'member' })).toBe('goods')
    expect(DRILL_PAGES.goods.label('category')).toBe('类别:')
  })

  it.each([
    ['store', 'goods', { _id: 'g1' }, 'store', { viewMode: 'goods', storeId: 'T', goodsId: 'g1', ...period }],
    ['store', 'date', { _id: 'd', date: '2027-01-13' }, 'store', { viewMode: 'orders', storeId: 'T', startDay: '2027-01-13', endDay: '2027-01-13' }],
    ['goods', 'store', { _id: 's1' }, 'category', { viewMode: 'goods', storeId: 's1', categoryId: 'T', ...period }],
    ['goods', 'date', { date: '2027-01-14' }, 'brand', { viewMode: 'goods', brandId: 'T', startDay: '2027-01-14', endDay: '2027-01-14' }],
    ['goods', 'store', { _id: 's1' }, 'goods', { viewMode: 'goods', storeId: 's1', goodsId: 'T', ...period }],
    ['member', 'store', { _id: 's1' }, 'member', { viewMode: 'orders', memberId: 'T', storeId: 's1', ...period }],
    ['member', 'goods', { _id: 'g1' }, 'member', { viewMode: 'goods', memberId: 'T', goodsId: 'g1', ...period }],
  ])('the %s page, tab %s, hands on the row filters', (kind, tab, row, type, expected) => {
    expect(detailParams(kind, { tab, row, targetId: 'T', type, ...period })).toEqual({ type, ...expected })
  })
})

describe('详细 of the detail dialog', () => {
  it.each([
    ['a category row of one day', 'orders', { type: 'category', viewMode: 'goods', categoryId: 'c1', startDay: '2027-01-14', endDay: '2027-01-14' }, { categoryId: 'c1' }],
    ['a brand row on a customer', 'refund', { type: 'brand', viewMode: 'goods', brandId: 'b1', storeId: 's1', startDay: '2027-01-01', endDay: '2027-01-31' }, { brandId: 'b1', storeId: 's1' }],
    ['a member row', 'orders', { title: '小王', viewMode: 'orders', memberId: 'm1', goodsId: '', startDay: '2027-01-01', endDay: '2027-01-31' }, { memberIds: ['m1'] }],
  ])('%s opens a list that takes its filter, whole days and the approved states', (_name, which, params, filter) => {
    const route = listRoute(which, params, 5)
    expect(route.path).toBe(which === 'orders' ? '/sales/orders/ordersList' : '/sales/orders/refundList')
    expect(route.query).not.toHaveProperty('title')
    // As the router hands it back: every value a text, lists as lists of texts.
    const routeQuery = JSON.parse(JSON.stringify(route.query), (_key, value) => (typeof value === 'number' ? String(value) : value))
    const values = filterFromRoute(routeQuery)
    expect(values).toMatchObject({ ...filter, state: [1, 2, 3, 9] })
    expect(values.endDay - values.startDay + 1).toBe((dayjs(params.endDay).diff(params.startDay, 'day') + 1) * 86400000)
  })
})
