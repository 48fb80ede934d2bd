// The query the stock lists send: the chosen time range (both ends or none) and the keyword.
import dayjs from 'dayjs'

export const defaultRange = (now = Date.now()) => [
  dayjs(now).subtract(90, 'day').startOf('day').valueOf(),
  dayjs(now).endOf('day').valueOf(),
]

export function stockQuery({ range, keyword }) {
  const query = { storeId: '', goodsId: '', keyword: keyword ?? '' }
  if (Array.isArray(range) && range[0] && range[1]) {
    query.startDay = Number(range[0])
    query.endDay = Number(range[1])
  }
  return query
}
