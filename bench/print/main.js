// Bench page: a 100-line sales order as the print preview shows it (the A4 template, the print
// data shaping, the designer library's rendering) and then exported as the PDF the preview's
// "导出PDF文档" makes (each page captured, then jsPDF). The runner times one preview-to-PDF.
import { formatOrdersView } from '@/utils/print/printData'
import { getTemplate } from '@/utils/print/templates'
import { paperOf, renderHtml } from '@/utils/print/render'
import { exportFiles } from '@/utils/print/exporter'

const LINES = 100
const lines = Array.from({ length: LINES }, (_, i) => ({
  goods_name: `商品${i + 1} 500ml 装`,
  goods_no: `SP${String(i + 1).padStart(5, '0')}`,
  goods_spec: '500ml×24',
  goods_unit: '箱',
  goods_cnt: (i % 7) + 1,
  goods_price: 1234 + i,
  total_money: (1234 + i) * ((i % 7) + 1),
  remark: i % 5 ? '' : '加急',
}))
const total = lines.reduce((sum, line) => sum + line.total_money, 0)
const view = {
  company: { name: '演示公司', address: '上海市浦东新区世纪大道1号' },
  bizInfo: { name: '客户甲', contact: '王一', telephone: '13800000001', address: '北京市朝阳区' },
  orders: { _id: 'o1', orders_no: 'XS20260101001', orders_date: Date.now(), orders_goods: lines, goods_total_money: total, orders_total_money: total, create_uname: '张三', remark: '' },
}
const template = getTemplate('a4', 'sales')
const container = document.getElementById('papers')

async function previewToPdf() {
  const start = performance.now()
  const element = await renderHtml(template, [formatOrdersView('sales', view)])
  container.replaceChildren(element)
  const [file] = exportFiles(element, paperOf(template), { type: 'PDF' })
  const blob = await file.make()
  const ms = performance.now() - start
  return { ms, bytes: blob.size, pages: element.querySelectorAll('.hiprint-printPaper').length }
}

window.bench = { previewToPdf }
