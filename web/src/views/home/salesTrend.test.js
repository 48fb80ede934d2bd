import { describe, expect, it } from 'vitest'
import dayjs from 'dayjs'
import { trendPoints, trendRange } from './salesTrend'

describe('home sales trend', () => {
  it('runs from midnight 31 days ago to the end of the month, one point a day', () => {
    const range = trendRange(dayjs('2026-03-12T15:47:00'))
    expect(dayjs(range.startDay).format('YYYY-MM-DD HH:mm:ss')).toBe('2026-02-09 00:00:00')
    const points = trendPoints([], range)
    expect(points).toHaveLength(51)
    expect(points[0].date).toBe('2026-02-09')
    expect(points.at(-1).date).toBe('2026-03-31')
  })

  it('fills days without an answered row with zeros, the rest of the month included', () => {
    const range = trendRange(dayjs('2026-03-12T09:00:00'))
    const points = trendPoints(
      [
        { date: '2026-03-12', orders_total_amount: 12345, orders_total_count: 2 },
        { date: '2026-03-10', orders_total_amount: 0.5, orders_total_count: 1 },
      ],
      range,
    )
    const byDate = Object.fromEntries(points.map((p) => [p.date, [p.amount, p.count]]))
    expect(byDate['2026-03-12']).toEqual([123.45, 2])
    expect(byDate['2026-03-10']).toEqual([0.005, 1])
    expect(byDate['2026-03-11']).toEqual([0, 0])
    expect(points.slice(-19).every((p) => p.amount === 0 && p.count === 0)).toBe(true)
  })
})
