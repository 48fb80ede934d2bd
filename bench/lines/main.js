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

// One quantity change on `row`: focus, type, blur; resolves with the ms until the new amount shows.
async function change(row, qty) {
  const tr = document.querySelectorAll('tbody tr')[row]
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
