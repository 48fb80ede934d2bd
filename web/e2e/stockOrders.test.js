import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'
import { lineTableCall, waitForLines } from './support/lineTable.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const WAREHOUSE = 'E2E库存仓'
// Prices in fen.
const PLAIN = [
  { name: 'E2E入库可乐', code: 'E2EST001', bid_price: 200 },
  { name: 'E2E入库雪碧', code: 'E2EST002', bid_price: 300 },
]
const BATCHED = { name: 'E2E批次酸奶', code: 'E2EST003', bid_price: 500, trace_type: 2 }
const OUT_BATCHED = { name: 'E2E批次牛奶', code: 'E2EST004', bid_price: 400, trace_type: 2 }
const STOCK_OUT_BATCHES = ['E2EOLD1', 'E2EOLD2', 'E2EOLD3']
const PURCHASED = { name: 'E2E采购红茶', code: 'E2EST005', bid_price: 300 }
const SUPPLIER = 'E2E入库供应商'

async function seedGoods(page, item) {
  const prices = { price: item.bid_price * 2, bid_price: item.bid_price, market_price: item.bid_price * 2, min_price: 0 }
  const data = {
    name: item.name,
    code: item.code,
    unit: '瓶',
    unit_list: [{ unit: '瓶', scale: 1 }],
    sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }],
    state: 1,
    trace_type: item.trace_type ?? 0,
    ...prices,
  }
  const saved = await callAction(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
  assert.ok(!saved?.code, `seeded goods ${item.name}: ${saved?.message}`)
  const [row] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: item.code, pageNo: 1, pageSize: 5 }))
  assert.ok(row, `listed goods ${item.name}`)
  return row
}

async function seed(page) {
  const saved = await callAction(page, 'stock/warehouse/save', { id: '', data: { name: WAREHOUSE, state: 1, remark: '' } })
  assert.ok(!saved?.code, `seeded warehouse: ${saved?.message}`)
  const warehouse = (await callAction(page, 'stock/warehouse/list', {})).data.find((row) => row.name === WAREHOUSE)
  assert.ok(warehouse, 'listed warehouse')
  const goods = []
  for (const item of PLAIN) goods.push(await seedGoods(page, item))
  const batched = await seedGoods(page, BATCHED)
  const outBatched = await seedGoods(page, OUT_BATCHED)
  const purchased = await seedGoods(page, PURCHASED)
  return { warehouse, goods, batched, outBatched, purchased }
}

// An approved purchase of `count` bottles at `price` fen, answered by id.
async function approvedPurchase(page, goods, count, price) {
  const supplier = await callAction(page, 'supplierv2/index/saveSupplier', { supplierId: '', data: { name: SUPPLIER, state: 1 }, version: 'v2' })
  const line = { goods_id: goods._id, goods_name: goods.name, goods_unit: '瓶', goods_cnt: count, goods_price: price, total_money: count * price }
  const data = { supplier_id: supplier?.data?._id, orders_date: Date.now(), orders_goods: [line], goods_total_money: count * price, orders_total_money: count * price }
  const saved = await callAction(page, 'purchase/orders/saveOrders', { ordersId: '', data })
  assert.ok(typeof saved?.data === 'string', `purchase saved: ${JSON.stringify(saved)}`)
  const approved = await callAction(page, 'purchase/orders/approvedOrders', { ordersId: saved.data })
  assert.ok(!approved?.code, `purchase approved: ${approved?.message}`)
  return saved.data
}

// Three batches of 10, each booked by its own stock-in so the oldest comes first.
async function stockBatches(page, warehouse, goods) {
  for (const bn of STOCK_OUT_BATCHES) {
    const now = Date.now()
    const line = {
      goods_id: goods._id,
      goods_sku_id: '',
      goods_name: goods.name,
      goods_unit: '瓶',
      goods_cnt: 10,
      goods_price: 500,
      trace_type: 2,
      bnlist: [{ bn, quantity: 10, prod_date: now, expire_date: now + 365 * 86400000, period_num: 365 }],
    }
    const data = { orders_date: now, stk_type: 9, warehouse_id: warehouse._id, remark: '', orders_goods: [line] }
    const answer = await callAction(page, 'stock/orders/intoOrders', { data })
    assert.ok(!answer?.code, `stock-in of ${bn}: ${answer?.message}`)
    await page.waitForTimeout(20)
  }
}

const form = (page) => page.locator('.stock-orders-create')

async function openForm(page, baseUrl, type) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/stock/orders/create?type=${type}&t=${Date.now()}`)
  await form(page).locator('.qz-orders-goods-table').waitFor()
}

async function pickWarehouse(page, name) {
  await form(page).locator('.stock-orders-create__warehouse').click()
  await page.locator('.arco-select-option:visible').filter({ hasText: name }).first().click()
}

// The picker's choice, as the line table's own pick path hands it over.
async function addLine(page, goods, quantity) {
  const picked = { ...goods, sku_id: '', spec: '', goods_num: quantity, img: '', unit: '瓶' }
  const before = (await lineTableCall(page, 'getListData')).length
  await lineTableCall(page, 'addPickedGoods', [picked])
  for (let tries = 0; tries < 100 && (await lineTableCall(page, 'getListData')).length === before; tries += 1) {
    await page.waitForTimeout(50)
  }
}

// The input of one column of the line showing `text`, found by the column's title.
async function lineInput(page, text, title) {
  const titles = await form(page).locator('.arco-table-th').allInnerTexts()
  const row = form(page).locator('.arco-table-tr').filter({ hasText: text })
  return row.locator('.arco-table-td').nth(titles.findIndex((t) => t.trim() === title)).locator('input')
}

const traceButton = (page, goodsName) =>
  form(page).locator('.arco-table-tr').filter({ hasText: goodsName }).locator('.stock-orders-create__trace')

async function saveAndOpenDetail(page) {
  await form(page).getByRole('button', { name: '保存(Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await page.waitForURL((url) => url.hash.startsWith('#/stock/orders/detail/'))
  await page.locator('.stock-orders-detail .arco-table-tr').nth(1).waitFor()
  return new URL(page.url()).hash.split('?')[0].split('/').pop()
}

const detailRows = async (page) =>
  page.locator('.stock-orders-detail .arco-table tbody .arco-table-tr').evaluateAll((rows) =>
    rows.map((row) => [...row.querySelectorAll('.arco-table-td')].map((cell) => cell.innerText.trim())),
  )

describe('stock documents', () => {
  let seeded
  const stage = setUpStage(({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password))
  before(async () => {
    seeded = await seed(stage.page)
  })

  it('books 其他入库 of three lines, one by batch, and the batch ledger links back to it', async () => {
    const { page, baseUrl } = stage
    await openForm(page, baseUrl, 'instock')
    await form(page).locator('.arco-card-header').getByText('入库单').waitFor()
    await pickWarehouse(page, WAREHOUSE)
    await addLine(page, seeded.goods[0], 3)
    await addLine(page, seeded.goods[1], 4)
    await addLine(page, seeded.batched, 6)

    // The batch line must say which batch comes in: one new batch of today for the whole 6.
    await traceButton(page, BATCHED.name).getByText('录入批次').click()
    const dialog = page.locator('.arco-modal').filter({ hasText: '批次入库' })
    await dialog.getByText('本次待入库：6瓶').waitFor()
    await dialog.getByPlaceholder('填写批次号').fill('E2ENEW1')
    await dialog.getByRole('button', { name: '确定' }).click()
    await dialog.waitFor({ state: 'hidden' })
    await traceButton(page, BATCHED.name).getByText('已录 1').waitFor()
    await screenshot(page, 'stock-in-form')

    const id = await saveAndOpenDetail(page)
    const detail = page.locator('.stock-orders-detail')
    await detail.locator('.arco-page-header').getByText('入库单').waitFor()
    await detail.getByText('业务类别: 其他入库').waitFor()
    const number = (await detail.locator('.arco-page-header').getByText('单号：').innerText()).replace('单号：', '').trim()
    assert.match(number, /\S+/)
    // 序号, 商品名称, 规格/属性, 单位, 入库量, 出库量, 备注
    assert.deepEqual(
      (await detailRows(page)).map((cells) => [cells[1].split('\n')[0], cells[3], cells[4], cells[5]]),
      [
        [PLAIN[0].name, '瓶', '3', '-'],
        [PLAIN[1].name, '瓶', '4', '-'],
        [BATCHED.name, '瓶', '6', '-'],
      ],
    )
    await screenshot(page, 'stock-in-detail')

    // The new batch is in the ledger; its movement links back to this document.
    await page.goto(`${baseUrl}/index.html#/stock/goods/batch-list?goodsId=${seeded.batched._id}&t=${Date.now()}`)
    const batchRow = page.locator('.stock-batch-list .arco-table-tr').filter({ hasText: '#E2ENEW1' })
    await batchRow.getByText('6瓶').waitFor()
    await batchRow.getByText('#E2ENEW1').click()
    await page.waitForURL((url) => url.hash.startsWith('#/stock/goods/batch-detail/'))
    const record = page.locator('.stock-batch-detail .arco-table-tr').filter({ hasText: number })
    await record.getByText('+6瓶').waitFor()
    await record.getByText(number).click()
    await page.waitForURL((url) => url.hash.split('?')[0] === `#/stock/orders/detail/${id}`)
    await page.locator('.stock-orders-detail').getByText(`单号：${number}`).waitFor()
  })

  it('fills a stock-out of 25 from batches of 10 oldest first', async () => {
    const { page, baseUrl } = stage
    await stockBatches(page, seeded.warehouse, seeded.outBatched)
    await openForm(page, baseUrl, 'outstock')
    await form(page).locator('.arco-card-header').getByText('出库单').waitFor()
    await pickWarehouse(page, WAREHOUSE)
    await addLine(page, seeded.outBatched, 25)

    await traceButton(page, OUT_BATCHED.name).getByText('录入批次').click()
    const dialog = page.locator('.arco-modal').filter({ hasText: '批次出库' })
    await dialog.getByText('本次待出库：25瓶').waitFor()
    const rows = dialog.locator('.arco-table tbody .arco-table-tr')
    await rows.filter({ hasText: '#E2EOLD3' }).waitFor()
    const filled = await rows.evaluateAll((list) =>
      list.map((row) => [row.innerText.match(/#(E2E\w+)/)?.[1], row.querySelector('.arco-input-number input')?.value]),
    )
    assert.deepEqual(
      filled,
      [
        ['E2EOLD1', '10'],
        ['E2EOLD2', '10'],
        ['E2EOLD3', '5'],
      ],
    )
    await dialog.getByText(/已录数量：\s*25\s*\/\s*25瓶/).waitFor()
    await screenshot(page, 'stock-out-batches')
    await dialog.getByRole('button', { name: '确定' }).click()
    await dialog.waitFor({ state: 'hidden' })
    await traceButton(page, OUT_BATCHED.name).getByText('已录 3').waitFor()

    await saveAndOpenDetail(page)
    await page.locator('.stock-orders-detail .arco-page-header').getByText('出库单').waitFor()
    assert.deepEqual((await detailRows(page)).map((cells) => [cells[4], cells[5]]), [['-', '25']])

    const left = rowsOf(
      await callAction(page, 'stock/trace/listBatch', { goodsId: seeded.outBatched._id, warehouseId: seeded.warehouse._id, pageNo: 1, pageSize: 20 }),
    )
    const byNumber = Object.fromEntries(left.map((batch) => [batch.bn, Number(batch.quantity)]))
    assert.equal(byNumber.E2EOLD3, 5)
    assert.ok(!byNumber.E2EOLD1, 'the oldest batch is used up')
  })

  it('brings part of a purchase in at what the purchase paid, whatever price is typed', async () => {
    const { page, baseUrl } = stage
    const purchase = await approvedPurchase(page, seeded.purchased, 4, 250)
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/stock/orders/create?ordersId=${purchase}&ordersType=purchase&t=${Date.now()}`)
    await form(page).locator('.qz-orders-goods-table').waitFor()
    await waitForLines(page, 1)
    await pickWarehouse(page, WAREHOUSE)
    const count = await lineInput(page, PURCHASED.name, '数量')
    await count.fill('3')
    await count.press('Tab')
    const price = await lineInput(page, PURCHASED.name, '单价')
    await price.fill('1')
    await price.press('Tab')
    await screenshot(page, 'stock-in-from-purchase')

    const id = await saveAndOpenDetail(page)
    await page.locator('.stock-orders-detail').getByText('业务类别: 采购入库').waitFor()
    const [line] = (await callAction(page, 'stock/orders/getOrders', { ordersId: id })).data.orders_goods
    assert.deepEqual([line.goods_cnt, line.goods_price, line.total_money], [3, 250, 750])
    const [stock] = (await callAction(page, 'stock/goods/getGoodsStockData', { goodsId: seeded.purchased._id })).data
    assert.deepEqual([stock.warehouse_name, stock.remain_count, stock.cost_price], [WAREHOUSE, 3, 250])
  })
})
