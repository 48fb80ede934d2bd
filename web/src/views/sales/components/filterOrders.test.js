import { describe, expect, it } from 'vitest'
import { blankFilter, filterFromRoute, filterFromValues, filterQuery } from './filterOrders'

const NOW = 1767225600000

describe('the query of the trade document lists', () => {
  it.each([
    ['待审核 in the simple form goes as 0', '', 0, 0],
    ['全 部 goes as ""', '', '', ''],
    ['待发货 becomes a list of one', '', 2, [2]],
    ['ticked 待审核 and 已完成 go as a list', 'full', [0, 9], [0, 9]],
    ['an empty tick is dropped', 'full', ['', 1], [1]],
  ])('%s', (_name, _mode, state, sent) => {
    expect(filterQuery({ ...blankFilter('sales', NOW), state }).state).toEqual(sent)
  })

  it('sends both days of the range and no range itself, and the settle states without empty entries', () => {
    const query = filterQuery({ ...blankFilter('sales', NOW), settleState: ['', 0, 1] })
    expect(query).not.toHaveProperty('dateRange')
    expect(query.startDay).toBeLessThan(query.endDay)
    expect(query.settleState).toEqual([0, 1])
    expect(filterQuery(blankFilter('purchase', NOW))).toMatchObject({ supplierId: '' })
    expect(filterQuery(blankFilter('purchase', NOW))).not.toHaveProperty('storeId')
  })

  it.each([
    ['one day alone is ignored', { startDay: '1', storeId: 's1' }, { storeId: 's1' }],
    ['both days set the range', { startDay: '100', endDay: '200' }, { startDay: 100, endDay: 200 }],
    ['a member becomes the member list', { memberId: 'm1', goodsId: 'g1' }, { memberIds: ['m1'], goodsId: 'g1' }],
    ['a report row: its category and the ticked states', { categoryId: 'c1', state: ['1', '9'] }, { categoryId: 'c1', state: [1, 9] }],
    ['one state, and no state that is not a number', { brandId: 'b1', state: 'x' }, { brandId: 'b1' }],
    ['nothing to take', { t: '5' }, null],
  ])('from the route: %s', (_name, routeQuery, values) => {
    expect(filterFromRoute(routeQuery)).toEqual(values)
  })

  it('setForm takes the range from both days and blanks what it is not given', () => {
    const form = { ...blankFilter('sales', NOW), keyword: '旧', areaIds: ['a1'] }
    const next = filterFromValues(form, { startDay: 100, endDay: 200, storeId: 's1' })
    expect(next).toMatchObject({ dateRange: [100, 200], storeId: 's1', keyword: '', areaIds: [], memberIds: [], state: '' })
  })
})
