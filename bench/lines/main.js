// Bench page: the order line table with a 500-line order under the sales theme. The runner
// types a new quantity into one line and times the table until that line's amount is on screen.
import { createApp, h, nextTick, provide, ref } from 'vue'
import { createPinia } from 'pinia'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import '@arco-design/web-vue/dist/arco.css'
import QzOrdersGoodsTable from '@/components/QzOrdersGoodsTable/index.vue'
import { getTableColumns } from '@/utils/orders/themes'

const LINES = 500
const tableRef = ref()

const App = {
  setup() {
    provide('theme-table-columns', ref(getTableColumns('sales')))
    provide('bizInfo', null)
    return () => h(QzOrdersGoodsTable, { ref: tableRef, ordersType: 'sales' })
  },
}

const rowOf = (row) =>
  [...document.querySelectorAll('tbody tr')].find((tr) => tr.querySelector('td')?.textContent.trim() === String(row + 1))
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()))

async function setup() {
  const lines = Array.from({ length: LINES }, (_, i) => ({
    goods_id: `g${i}`,
    goods_name: `商品${i}`,
    goods_no: `SP${i}`,
    goods_unit: '个',
    goods_cnt: 1 + (i % 7),
    goods_ori_price: 1250 + i,
    goods_rate: 100,
    goods_price: 1250 + i,
    remark: '',
  }))
  await tableRef.value.initData(lines, true)
  await nextTick()
  await frame()
}

// One quantity change on `row` (0-based): focus, type, blur; resolves with the ms until the new amount shows.
async function change(row, qty) {
  // Long orders render the rows in view only: bring the row into view first.
  let tr = rowOf(row)
  for (let tries = 0; !tr && tries < 50; tries++) {
    const rows = [...document.querySelectorAll('tbody tr')]
    const first = Number(rows[0]?.querySelector('td')?.textContent.trim()) - 1 || 0
    const height = rows[0]?.getBoundingClientRect().height || 40
    document.querySelector('.arco-table-body').scrollTop += (row - first - 3) * height
    await frame()
    tr = rowOf(row)
  }
  if (!tr) throw new Error(`row ${row} is not rendered`)
  const input = tr.querySelectorAll('td')[6].querySelector('input')
  const amount = tr.querySelectorAll('td')[11]
  input.focus()
  input.dispatchEvent(new FocusEvent('focus'))
  input.value = String(qty)
  input.dispatchEvent(new Event('input', { bubbles: true }))
  const line = tableRef.value.lines[row]
  const expected = line.goods_price * qty
  const start = performance.now()
  input.blur()
  input.dispatchEvent(new FocusEvent('blur'))
  for (let i = 0; i < 1000 && Math.abs(Number(amount.textContent.replace(/,/g, '')) - expected) > 0.01; i++) {
    await new Promise((resolve) => setTimeout(resolve, 0))
  }
  void document.body.offsetHeight // style and layout of the change
  const lineMs = performance.now() - start
  const totalsStart = performance.now()
  tableRef.value.getSummaryData()
  await nextTick()
  void document.body.offsetHeight
  return { lineMs, totalsMs: performance.now() - totalsStart }
}

createApp(App).use(createPinia()).use(ArcoVue).use(ArcoVueIcon).mount('#app')
window.bench = { setup, change, frame }
