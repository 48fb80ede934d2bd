// The home chart's days: from the start of the day 31 days ago to the end of this month, one
// point per day, each with the day's sales in yuan and its number of orders (0 and 0 on days
// the back end answered nothing for, the rest of this month included).
import dayjs from 'dayjs'
import { centsToYuan, dateSeries } from '@/utils'

export function trendRange(now = dayjs()) {
  return { startDay: dayjs(now).subtract(31, 'day').startOf('day').valueOf(), endDay: dayjs(now).endOf('month').valueOf() }
}

export function trendPoints(rows, { startDay, endDay }) {
  const byDate = new Map((Array.isArray(rows) ? rows : []).map((row) => [row.date, row]))
  return dateSeries(startDay, endDay, 'day').map(({ date }) => {
    const row = byDate.get(date)
    return { date, amount: row ? centsToYuan(row.orders_total_amount) : 0, count: row ? Number(row.orders_total_count) || 0 : 0 }
  })
}
