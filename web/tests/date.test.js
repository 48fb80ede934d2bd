import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { dateRangeOf, dateSeries, formatDate, getGreeting } from '@/utils/date'

const at = (y, m, d, h = 0, mi = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, mi, s, ms).getTime()

describe('dateRangeOf', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  // 2026-12-13 is a Sunday, which must close the week that began on Monday the 7th.
  const SUNDAY = at(2026, 12, 13, 15, 30)
  const WEDNESDAY = at(2026, 3, 4, 9)

  it.each([
    [SUNDAY, 'today', at(2026, 12, 13), at(2026, 12, 13, 23, 59, 59, 999)],
    [SUNDAY, 'yesterday', at(2026, 12, 12), at(2026, 12, 12, 23, 59, 59, 999)],
    [SUNDAY, 'currWeek', at(2026, 12, 7), at(2026, 12, 13, 23, 59, 59, 999)],
    [SUNDAY, 'prevWeek', at(2026, 11, 30), at(2026, 12, 6, 23, 59, 59, 999)],
    [WEDNESDAY, 'currWeek', at(2026, 3, 2), at(2026, 3, 8, 23, 59, 59, 999)],
    [WEDNESDAY, 'currMonth', at(2026, 3, 1), at(2026, 3, 31, 23, 59, 59, 999)],
    [WEDNESDAY, 'prevMonth', at(2026, 2, 1), at(2026, 2, 28, 23, 59, 59, 999)],
    [WEDNESDAY, 'currYear', at(2026, 1, 1), at(2026, 12, 31, 23, 59, 59, 999)],
    [WEDNESDAY, 'prevYear', at(2025, 1, 1), at(2025, 12, 31, 23, 59, 59, 999)],
    [WEDNESDAY, 'last7Day', at(2026, 2, 26), at(2026, 3, 4, 23, 59, 59, 999)],
    [WEDNESDAY, 'last30Day', at(2026, 2, 3), at(2026, 3, 4, 23, 59, 59, 999)],
    [WEDNESDAY, 'last90Day', at(2025, 12, 5), at(2026, 3, 4, 23, 59, 59, 999)],
  ])('%#: %s', (now, preset, startDay, endDay) => {
    vi.setSystemTime(now)
    expect(dateRangeOf(preset)).toEqual({ startDay, endDay })
  })

  it.each(['lastWeek', 'toString', undefined])('rejects the unknown preset %s', (preset) => {
    expect(() => dateRangeOf(preset)).toThrow(`Invalid date range type: ${preset}`)
  })
})

describe('dateSeries', () => {
  it('steps by day up to but not including the end', () => {
    expect(dateSeries(at(2026, 3, 1), at(2026, 3, 2))).toEqual([{ date: '2026-03-01', time: at(2026, 3, 1), simple: '3.01' }])
    expect(dateSeries(at(2026, 3, 1), at(2026, 3, 4)).map((p) => p.date)).toEqual(['2026-03-01', '2026-03-02', '2026-03-03'])
    expect(dateSeries(at(2026, 3, 1), at(2026, 3, 1))).toEqual([])
  })

  it('steps by 31 days for months', () => {
    const points = dateSeries(at(2026, 1, 1), at(2026, 4, 1), 'month')
    expect(points.map((p) => [p.date, p.simple])).toEqual([
      ['2026-01', '26/01'],
      ['2026-02', '26/02'],
      ['2026-03', '26/03'],
    ])
  })

  it('rejects a start after the end', () => {
    expect(() => dateSeries(2, 1)).toThrow('参数错误')
  })
})

describe('formatDate and getGreeting', () => {
  it('formats, and gives empty text for nothing', () => {
    expect(formatDate(at(2026, 3, 4, 9, 5, 7))).toBe('2026-03-04 09:05:07')
    expect(formatDate(at(2026, 3, 4), 'YYYY/MM/DD')).toBe('2026/03/04')
    expect(formatDate(null)).toBe('')
    expect(formatDate(0)).toBe(formatDate(new Date(0)))
  })

  it.each([
    [8, '早上好'],
    [9, '上午好'],
    [11, '上午好'],
    [12, '中午好'],
    [13, '中午好'],
    [14, '下午好'],
    [19, '下午好'],
    [20, '晚上好'],
  ])('at %i o’clock says %s', (hour, text) => {
    expect(getGreeting(new Date(2026, 0, 1, hour, 30))).toBe(text)
  })
})
