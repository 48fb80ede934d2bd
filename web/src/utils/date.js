import dayjs from 'dayjs'

const DAY_MS = 86400000
const MONTH_STEP_MS = 31 * DAY_MS

export function formatDate(value, pattern = 'YYYY-MM-DD HH:mm:ss') {
  if (value === null || value === undefined || value === '') return ''
  return dayjs(value).format(pattern)
}

const range = (start, end) => ({ startDay: start.valueOf(), endDay: end.valueOf() })

function currentWeek(now) {
  // Weeks run Monday to Sunday; dayjs counts Sunday as day 0.
  const monday = now.startOf('day').subtract((now.day() + 6) % 7, 'day')
  return [monday, monday.add(6, 'day').endOf('day')]
}

const PRESETS = {
  today: (now) => range(now.startOf('day'), now.endOf('day')),
  yesterday: (now) => range(now.subtract(1, 'day').startOf('day'), now.subtract(1, 'day').endOf('day')),
  currWeek: (now) => range(...currentWeek(now)),
  prevWeek: (now) => {
    const [start, end] = currentWeek(now)
    return range(start.subtract(7, 'day'), end.subtract(7, 'day'))
  },
  currMonth: (now) => range(now.startOf('month'), now.endOf('month')),
  prevMonth: (now) => range(now.subtract(1, 'month').startOf('month'), now.subtract(1, 'month').endOf('month')),
  currYear: (now) => range(now.startOf('year'), now.endOf('year')),
  prevYear: (now) => range(now.subtract(1, 'year').startOf('year'), now.subtract(1, 'year').endOf('year')),
  last7Day: (now) => range(now.subtract(6, 'day').startOf('day'), now.endOf('day')),
  last30Day: (now) => range(now.subtract(29, 'day').startOf('day'), now.endOf('day')),
  last90Day: (now) => range(now.subtract(89, 'day').startOf('day'), now.endOf('day')),
}

export function dateRangeOf(preset) {
  const build = Object.hasOwn(PRESETS, preset) ? PRESETS[preset] : null
  if (!build) throw new Error(`Invalid date range type: ${preset}`)
  return build(dayjs())
}

const SERIES_UNITS = {
  day: { step: DAY_MS, date: 'YYYY-MM-DD', simple: 'M.DD' },
  month: { step: MONTH_STEP_MS, date: 'YYYY-MM', simple: 'YY/MM' },
}

export function dateSeries(start, end, unit = 'day') {
  if (start > end) throw new Error('参数错误')
  const { step, date, simple } = SERIES_UNITS[unit] ?? SERIES_UNITS.day
  const points = []
  for (let time = start; time < end; time += step) {
    const day = dayjs(time)
    points.push({ date: day.format(date), time, simple: day.format(simple) })
  }
  return points
}

export function getGreeting(now = new Date()) {
  const hour = now.getHours()
  if (hour < 9) return '早上好'
  if (hour < 12) return '上午好'
  if (hour < 14) return '中午好'
  if (hour < 20) return '下午好'
  return '晚上好'
}
