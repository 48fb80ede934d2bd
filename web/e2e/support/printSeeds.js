// Documents the printing flows print, made through the back end's actions, and a PDF's pages.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { callAction } from './actions.js'

const run = promisify(execFile)

export const GOODS = [
  { name: 'E2E打印可乐', code: 'E2EPR001', price: 1234 },
  { name: 'E2E打印雪碧', code: 'E2EPR002', price: 2500 },
  { name: 'E2E打印橙汁', code: 'E2EPR003', price: 999 },
]

export async function seedGoods(page) {
  const rows = []
  for (const item of GOODS) {
    const prices = { price: item.price, bid_price: item.price, market_price: item.price, min_price: 0 }
    const data = { name: item.name, code: item.code, unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }], state: 1, ...prices }
    await callAction(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
    const answer = await callAction(page, 'goods/index/listGoods', { keyword: item.code, pageNo: 1, pageSize: 5 })
    rows.push({ ...item, _id: (answer?.data?.data ?? answer?.data)[0]._id })
  }
  return rows
}

// A sales order of `count` lines over the three goods, two bottles each (fen on the wire).
export async function saveSalesOrder(page, customerId, goods, count) {
  const lines = Array.from({ length: count }, (_, i) => {
    const item = goods[i % goods.length]
    return { goods_id: item._id, goods_name: item.name, goods_no: item.code, goods_unit: '瓶', goods_cnt: 2, goods_price: item.price, goods_ori_price: item.price, total_money: 2 * item.price, total_ori_money: 2 * item.price }
  })
  const money = lines.reduce((sum, line) => sum + line.total_money, 0)
  const data = { store_id: customerId, orders_date: Date.now(), orders_goods: lines, goods_total_money: money, goods_original_money: money, goods_discount_money: 0, orders_discount_money: 0, orders_extend_fee: 0, orders_total_money: money }
  const saved = await callAction(page, 'sales/orders/saveOrders', { ordersId: '', data })
  assert.equal(typeof saved?.data, 'string', JSON.stringify(saved))
  return (await callAction(page, 'sales/orders/getOrders', { ordersId: saved.data })).data
}

/** A customer named `customer` and one sales order per entry of `lineCounts`, of that many lines. */
export async function seedSalesOrders(page, customer, lineCounts) {
  const goods = await seedGoods(page)
  const customerId = (await callAction(page, 'store/index/saveStore', { storeId: '', data: { name: customer, state: 1 } }))?.data?._id
  assert.ok(customerId, 'seeded customer')
  const orders = []
  for (const count of lineCounts) orders.push(await saveSalesOrder(page, customerId, goods, count))
  return orders
}

/** Page count and the first page's size in points, as pdfinfo reads them. */
export async function pdfInfo(file) {
  const { stdout } = await run('pdfinfo', [file])
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(stdout)
  return { pages: Number(/Pages:\s+(\d+)/.exec(stdout)[1]), width: Number(size[1]), height: Number(size[2]) }
}

/**
 * The dark pixels of each row of the first page inside the strip `left`..`left + width` (points),
 * as pdftoppm draws the page in grey at one pixel per point.
 */
export async function darkRows(file, { left, width }) {
  const { height } = await pdfInfo(file)
  const crop = Object.entries({ '-x': left, '-y': 0, '-W': width, '-H': height }).flatMap(([flag, value]) => [flag, String(Math.round(value))])
  const { stdout } = await run('pdftoppm', ['-f', '1', '-l', '1', '-r', '72', '-gray', ...crop, file], { encoding: 'buffer', maxBuffer: 1 << 24 })
  // A binary PGM: "P5", width, height and the maximum value, each after white space, then the pixels.
  const [header, columns, rows] = /^P5\s+(\d+)\s+(\d+)\s+\d+\s/.exec(stdout.subarray(0, 64).toString('latin1'))
  const pixels = stdout.subarray(header.length)
  return Array.from({ length: Number(rows) }, (_, row) => pixels.subarray(row * columns, (row + 1) * columns).filter((value) => value < 128).length)
}
