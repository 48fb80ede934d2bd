import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { stores } from './support/cloud.js'
import { addPicked, waitForLines } from './support/lineTable.js'
import { expectMessage, expectNotice, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const CUSTOMER = 'E2E单据客户'
const OTHER_CUSTOMER = 'E2E单据别家'
const SUPPLIER = 'E2E单据供应商'
// Level 1: each line at 85 % of its price; one customer per flow that reads its arrears.
const MEMBERS = ['E2E单据会员甲', 'E2E单据会员乙']
// Prices in fen.
const GOODS = [
  { name: 'E2E单据可乐', code: 'E2ETO001', price: 1000 },
  { name: 'E2E单据雪碧', code: 'E2ETO002', price: 2000 },
  { name: 'E2E单据橙汁', code: 'E2ETO003', price: 3000 },
]

async function seed(page) {
  const goods = []
  for (const item of GOODS) {
    const prices = { price: item.price, bid_price: item.price / 2, market_price: item.price, min_price: 0 }
    const data = { name: item.name, code: item.code, unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }], state: 1, ...prices }
    await callAction(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
    const [row] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: item.code, pageNo: 1, pageSize: 5 }))
    assert.ok(row, `seeded goods ${item.name}`)
    goods.push(row)
  }
  const customerId = (await callAction(page, 'store/index/saveStore', { storeId: '', data: { name: CUSTOMER, contact: '王一', telephone: '13800000001', state: 1 } }))?.data?._id
  const otherId = (await callAction(page, 'store/index/saveStore', { storeId: '', data: { name: OTHER_CUSTOMER, state: 1 } }))?.data?._id
  const supplierId = (await callAction(page, 'supplierv2/index/saveSupplier', { supplierId: '', data: { name: SUPPLIER, state: 1 }, version: 'v2' }))?.data?._id
  assert.ok(customerId && otherId && supplierId, 'seeded parties')
  const members = []
  for (const name of MEMBERS) members.push((await callAction(page, 'store/index/saveStore', { storeId: '', data: { name, sale_grade: 1, state: 1 } }))?.data?._id)
  assert.ok(members.every(Boolean), 'seeded level-1 customers')
  return { goods, customerId, otherId, supplierId, members }
}

// A sales order saved through the back end as the form would save it: `counts` bottles of each goods.
async function saveSale(page, { goods, customerId }, counts, storeId = customerId) {
  const lines = counts.map((count, index) => {
    const money = count * GOODS[index].price
    return { goods_id: goods[index]._id, goods_name: goods[index].name, goods_unit: '瓶', goods_cnt: count, goods_price: GOODS[index].price, total_money: money }
  })
  const total = lines.reduce((sum, line) => sum + line.total_money, 0)
  const data = {
    store_id: storeId,
    store: { _id: storeId, name: storeId === customerId ? CUSTOMER : OTHER_CUSTOMER },
    orders_date: Date.now(),
    orders_goods: lines,
    goods_total_money: total,
    orders_total_money: total,
  }
  const saved = await callAction(page, 'sales/orders/saveOrders', { ordersId: '', data })
  assert.ok(typeof saved?.data === 'string', `sale saved: ${JSON.stringify(saved)}`)
  return saved.data
}

const detail = (page) => page.locator('.orders-detail')
const stateTag = (page, text) => detail(page).locator('.orders-detail__header .arco-tag').getByText(text)

async function openDetail(page, baseUrl, path) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#${path}`)
  await detail(page).locator('.orders-detail__header').waitFor()
}

async function clickHeader(page, name) {
  await detail(page).locator('.orders-detail__header').getByRole('button', { name, exact: true }).click()
}

// Confirms the question of a Modal.confirm that carries `text`.
async function confirm(page, text) {
  const modal = page.locator('.arco-modal').filter({ hasText: text })
  await modal.getByRole('button', { name: '确定' }).click()
  await modal.waitFor({ state: 'detached' })
}

async function openTab(page, title) {
  await detail(page).locator('.arco-tabs-tab').filter({ hasText: title }).click()
}

// Moves the whole document into or out of the default warehouse from its detail.
async function applyAllStock(page, label) {
  await clickHeader(page, label)
  await page.locator('.arco-dropdown-option').filter({ hasText: `全部${label}` }).click()
  const warehouses = page.locator('.arco-modal').filter({ hasText: `选择${label}仓库` })
  await warehouses.getByText('默认仓库').waitFor()
  await warehouses.getByRole('button', { name: '确定' }).click()
  await warehouses.waitFor({ state: 'hidden' })
}

// Approves the document from its detail and moves all of it (入库 / 出库), which offers 撤销.
async function approveAndMoveStock(page, label) {
  await clickHeader(page, '审核通过')
  await expectMessage(page, '已审核通过')
  await applyAllStock(page, label)
  await detail(page).locator('.orders-detail__header').getByRole('button', { name: '撤销' }).waitFor()
}

// Settles the document in full from its detail (收款 / 付款 / 退款) and approves the money document.
async function settleInFull(page, label, ordersNo) {
  await clickHeader(page, label)
  await page.waitForURL((url) => /#\/finance\/(receipt|payment)\/create/.test(url.hash))
  await page.locator('.settle-form .unsettle-orders-table').getByText(ordersNo).waitFor()
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await page.waitForURL((url) => /#\/finance\/(receipt|payment)\/detail\//.test(url.hash))
  await page.locator('.settle-detail').getByRole('button', { name: '审核通过' }).click()
  await expectMessage(page, '已审核通过')
}

// A purchase-side document made on its form: the supplier chosen by the route, lines through the table.
async function makeOnForm(page, baseUrl, path, { supplierId, goods }, counts, picture = '') {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#${path}?supplierId=${supplierId}`)
  const form = page.locator('.orders-form')
  await form.locator('.orders-form__party').getByText(SUPPLIER).waitFor()
  for (const [index, count] of counts.entries()) await addPicked(page, goods[index], '', count)
  await waitForLines(page, counts.length)
  if (picture) await screenshot(page, picture)
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await detail(page).locator('.orders-detail__header').waitFor()
  return new URL(page.url()).hash.split('?')[0].split('/').pop()
}

// The input of one column of a line (by its place) in the form's line table, found by the column's title.
const lineRow = (page, index) => page.locator('.qz-orders-goods-table tbody .arco-table-tr').nth(index)
async function lineInput(page, index, title) {
  const titles = await page.locator('.qz-orders-goods-table .arco-table-th').allInnerTexts()
  return lineRow(page, index).locator('.arco-table-td').nth(titles.findIndex((t) => t.trim() === title)).locator('input')
}

async function typeInto(input, value) {
  await input.click()
  await input.fill(String(value))
  await input.press('Tab')
}

const feeField = (page, label) =>
  page.locator('.orders-fees .arco-form-item').filter({ has: page.locator('.arco-form-item-label', { hasText: label }) }).locator('input')
const feeSums = (page) => page.locator('.orders-fees__sums')

// A sale made on the sales form for a level-1 customer (its lines at 85 %, the table showing 原价 and
// 折扣), `counts` bottles of each goods, with an order discount; answers its id from its detail.
async function discountedSaleOnForm(page, baseUrl, { goods }, storeId, counts, discount) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersCreate?storeId=${storeId}`)
  const form = page.locator('.sales-orders-create')
  await form.getByText('该客户享受会员折扣：8.5折').waitFor()
  for (const [index, count] of counts.entries()) await addPicked(page, goods[index], '', count)
  await waitForLines(page, counts.length)
  await typeInto(feeField(page, '整单优惠'), discount)
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await detail(page).locator('.orders-detail__header').getByText('待审核').waitFor()
  return new URL(page.url()).hash.split('?')[0].split('/').pop()
}

// Saves the form open on the page and answers the id of the document its detail then shows.
async function saveForm(page, title) {
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await detail(page).locator('.orders-detail__header').getByText(title).waitFor()
  return new URL(page.url()).hash.split('?')[0].split('/').pop()
}

// Header figures in fen (tenths of a fen as the back end keeps them, shown as fen).
const FIGURES = ['goods_original_money', 'goods_discount_money', 'goods_total_money', 'orders_discount_money', 'orders_total_money']
const figures = (record) => FIGURES.map((key) => record[key])

const stored = async (page, type, id) => (await callAction(page, `${type}/getOrders`, { ordersId: id })).data

for (const store of stores()) {
  describe(`trade documents followed through (${store})`, () => {
    let seeded
    const stage = setUpStage(
      async ({ page, baseUrl }) => {
        await page.setViewportSize({ width: 1280, height: 800 })
        await signIn(page, baseUrl, DEMO.username, DEMO.password)
      },
      { timezoneId: 'Asia/Shanghai' },
      { store },
    )
    before(async () => {
      seeded = await seed(stage.page)
    })

    it('a sale of 3 lines is approved, stocked out, received in full, delivered and completed from its detail', async () => {
      const { page, baseUrl } = stage
      const id = await saveSale(page, seeded, [3, 2, 1])
      await openDetail(page, baseUrl, `/sales/orders/ordersDetail/${id}`)
      await stateTag(page, '待审核').waitFor()
      await detail(page).getByText('总计金额：100.00').waitFor()

      await clickHeader(page, '审核通过')
      await expectMessage(page, '已审核通过')
      await stateTag(page, '待出库').waitFor()

      await applyAllStock(page, '出库')
      await stateTag(page, '待发货').waitFor()
      await openTab(page, '出库记录')
      const stockRow = detail(page).locator('.stock-orders-table .arco-table-tr').filter({ hasText: '默认仓库' })
      await stockRow.waitFor()
      await screenshot(page, 'sales-order-detail-stocked')

      // Voiding the stock-out from its tab takes the sale back to 待出库 there and then.
      await stockRow.getByText('作废').click()
      await confirm(page, '确认作废该单据')
      await expectMessage(page, '单据已作废')
      await stateTag(page, '待出库').waitFor()
      const header = detail(page).locator('.orders-detail__header')
      assert.deepEqual(await header.getByRole('button', { name: /^(发货|撤销)$/ }).count(), 0)
      await detail(page).locator('.stock-orders-table').getByText('暂无数据').waitFor()
      await applyAllStock(page, '出库')
      await stateTag(page, '待发货').waitFor()

      // 收款 opens the receipt form on this order for its whole amount.
      await clickHeader(page, '收款')
      await page.waitForURL((url) => url.hash.startsWith('#/finance/receipt/create'))
      const settleForm = page.locator('.settle-form')
      const order = (await callAction(page, 'sales/orders/getOrders', { ordersId: id })).data
      await settleForm.locator('.unsettle-orders-table').getByText(order.orders_no).waitFor()
      await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
      await expectMessage(page, '保存成功')
      await page.waitForURL((url) => url.hash.startsWith('#/finance/receipt/detail/'))
      await page.locator('.settle-detail').getByRole('button', { name: '审核通过' }).click()
      await expectMessage(page, '已审核通过')

      await openDetail(page, baseUrl, `/sales/orders/ordersDetail/${id}`)
      await detail(page).getByText('已结金额：100.00').waitFor()
      await clickHeader(page, '发货')
      await confirm(page, '确定标记为发货完成吗?')
      await stateTag(page, '待完成').waitFor()
      await clickHeader(page, '标记完成')
      await stateTag(page, '已完成').waitFor()
      await openTab(page, '结算记录')
      await detail(page).locator('.settle-orders-table').getByText('合计').waitFor()
      const settled = (await callAction(page, 'sales/orders/getOrders', { ordersId: id })).data
      assert.deepEqual([settled.state, settled.settle_state, settled.settle_orders_ids.length, settled.stock_orders_ids.length], [9, 9, 1, 1])
      await detail(page).locator('.settle-orders-table .arco-table-tr').filter({ hasText: '100.00' }).first().waitFor()
      await screenshot(page, 'sales-order-detail-completed')
    })

    it('a purchase is made on its form, approved, stocked in and paid, then completed', async () => {
      const { page, baseUrl } = stage
      // Bid prices: 5.00, 10.00, 15.00 a bottle.
      const id = await makeOnForm(page, baseUrl, '/purchase/orders/ordersCreate', seeded, [10, 10, 10], 'purchase-order-form')
      await detail(page).getByText('总计金额：300.00').waitFor()
      await approveAndMoveStock(page, '入库')
      const purchase = await stored(page, 'purchase/orders', id)
      assert.deepEqual([purchase.state, purchase.stock_orders_ids.length], [2, 1])
      await screenshot(page, 'purchase-order-detail')

      await settleInFull(page, '付款', purchase.orders_no)
      await openDetail(page, baseUrl, `/purchase/orders/ordersDetail/${id}`)
      await detail(page).getByText('已结金额：300.00').waitFor()
      await clickHeader(page, '标记完成')
      await stateTag(page, '已完成').waitFor()
      assert.equal((await stored(page, 'purchase/orders', id)).state, 9)
    })

    it('a purchase refund is made, approved, stocked out and its money received', async () => {
      const { page, baseUrl } = stage
      const id = await makeOnForm(page, baseUrl, '/purchase/orders/refundCreate', seeded, [2])
      await detail(page).getByText('总计金额：10.00').waitFor()
      await approveAndMoveStock(page, '出库')
      const refund = await stored(page, 'purchase/refund', id)
      await settleInFull(page, '收款', refund.orders_no)
      const settled = await stored(page, 'purchase/refund', id)
      assert.deepEqual([settled.state, settled.settle_state, settled.stock_orders_ids.length], [3, 9, 1])
      await openDetail(page, baseUrl, `/purchase/orders/refundDetail/${id}`)
      await screenshot(page, 'purchase-refund-detail')
    })

    it('the sales list finds the orders of a customer over a date range', async () => {
      const { page, baseUrl } = stage
      const mine = await saveSale(page, seeded, [1])
      const others = await saveSale(page, seeded, [2], seeded.otherId)
      const [own, other] = [await stored(page, 'sales/orders', mine), await stored(page, 'sales/orders', others)]
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersList`)
      const list = page.locator('.gi-table')
      await list.getByText(other.orders_no).waitFor()
      await screenshot(page, 'sales-order-list-simple')

      await page.getByRole('button', { name: '高级查询' }).click()
      const customer = page.locator('.filter-trade-orders .arco-form-item').filter({ hasText: '选择客户' }).locator('.biz-selecter__value')
      await customer.click()
      await customer.locator('input').fill(CUSTOMER, { force: true })
      await page.locator('.arco-select-option:visible').filter({ hasText: CUSTOMER }).first().click()
      await page.locator('.filter-trade-orders').getByRole('button', { name: '查询', exact: true }).click()
      await list.getByText(other.orders_no).waitFor({ state: 'detached' })
      await list.getByText(own.orders_no).waitFor()
      await screenshot(page, 'sales-order-list-full')

      // A range that ended yesterday finds none of today's orders.
      const range = page.locator('.filter-trade-orders .arco-form-item').filter({ hasText: '选择日期' })
      await range.locator('input').first().click()
      const yesterday = new Date(Date.now() - 86400000)
      const day = (date) => `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`
      await range.locator('input').first().fill(`${day(new Date(Date.now() - 7 * 86400000))} 00:00`)
      await range.locator('input').nth(1).fill(`${day(yesterday)} 23:59`)
      await page.keyboard.press('Enter')
      await page.locator('.filter-trade-orders').getByRole('button', { name: '查询', exact: true }).click()
      await list.getByText(own.orders_no).waitFor({ state: 'detached' })
    })

    it('a refund of one line of a stocked-out sale is taken back into stock and paid, and nothing it did not sell', async () => {
      const { page, baseUrl } = stage
      const id = await saveSale(page, seeded, [3, 2, 1])
      await callAction(page, 'sales/orders/approvedOrders', { ordersId: id })
      const [warehouse] = rowsOf(await callAction(page, 'stock/warehouse/list', { pageNo: 1, pageSize: 1 }))
      assert.ok(!(await callAction(page, 'sales/orders/applyStockOrders', { ordersId: id, warehouseId: warehouse._id }))?.code)
      await openDetail(page, baseUrl, `/sales/orders/ordersDetail/${id}`)
      await clickHeader(page, '退货')
      const form = page.locator('.orders-form')
      await form.getByText('销售退单').waitFor()
      await waitForLines(page, 3)
      // Only the first line goes back.
      for (let remove = 0; remove < 2; remove += 1) await form.locator('button[title="删除"]').nth(1).click()
      await waitForLines(page, 1)
      await form.locator('.orders-fees__sums').getByText('总计金额：30.00').waitFor()
      await screenshot(page, 'sales-refund-form')
      // Goods picked in place of the others were never sold on the line: the save says so.
      await addPicked(page, seeded.goods[2], '', 1)
      await waitForLines(page, 2)
      await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
      await expectNotice(page, `「${GOODS[2].name}」未对应源销售单的商品行，不能退货`)
      await form.locator('button[title="删除"]').nth(1).click()
      await waitForLines(page, 1)
      await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
      await expectMessage(page, '保存成功')
      await detail(page).locator('.orders-detail__header').getByText('销退单').waitFor()
      const refundId = new URL(page.url()).hash.split('?')[0].split('/').pop()

      await approveAndMoveStock(page, '入库')
      const refund = await stored(page, 'sales/refund', refundId)
      await settleInFull(page, '退款', refund.orders_no)
      const paid = await stored(page, 'sales/refund', refundId)
      assert.deepEqual([paid.state, paid.settle_state, paid.src_orders_id, paid.orders_goods.length], [3, 9, id, 1])
      await openDetail(page, baseUrl, `/sales/orders/refundDetail/${refundId}`)
      await detail(page).getByText('已结金额：30.00').waitFor()
      await screenshot(page, 'sales-refund-detail')

      // The sale lists the refund; a second refund of that line beyond what was sold is refused.
      const sale = await stored(page, 'sales/orders', id)
      assert.deepEqual(sale.refund_orders_ids, [refundId])
      const line = sale.orders_goods[0]
      const more = await callAction(page, 'sales/refund/saveOrders', {
        ordersId: '',
        data: {
          store_id: seeded.customerId,
          src_orders_id: id,
          orders_goods: [{ goods_id: line.goods_id, goods_name: line.goods_name, goods_unit: '瓶', goods_cnt: 1, goods_price: 1000, total_money: 1000, src_line_id: line.line_id }],
          goods_total_money: 1000,
          orders_total_money: 1000,
        },
      })
      assert.equal(more?.message, `「${GOODS[0].name}」的退货数量超过销售数量`)
    })

    // 10.00, 20.00 and 30.00 a bottle at 85 %: 3 × 8.50 + 2 × 17.00 + 1 × 25.50 = 85.00 of goods, 100.00 at
    // original prices, 2.40 off the order: 82.60.
    it('a partial refund of a discounted sale saves with its share of the order discount, and so does an edit of it', async () => {
      const { page, baseUrl } = stage
      const saleId = await discountedSaleOnForm(page, baseUrl, seeded, seeded.members[0], [3, 2, 1], 2.4)
      await detail(page).getByText('总计金额：82.60').waitFor()
      await approveAndMoveStock(page, '出库')
      await clickHeader(page, '退货')
      await page.locator('.orders-form').getByText('销售退单').waitFor()
      await waitForLines(page, 3)
      // One line lowered from 3 to 2, one taken out: 2 × 8.50 + 2 × 17.00 = 51.00 of the sale's 85.00
      // carries 2.40 × 51 ÷ 85 = 1.44 of its discount.
      await typeInto(await lineInput(page, 0, '退货量'), 2)
      await lineRow(page, 2).locator('button[title="删除"]').click()
      await waitForLines(page, 2)
      await feeSums(page).getByText('整单优惠：1.44').waitFor()
      await feeSums(page).getByText('总计金额：49.56').waitFor()
      await screenshot(page, 'sales-refund-partial-form')
      const refundId = await saveForm(page, '销退单')
      await detail(page).getByText('总计金额：49.56').waitFor()
      // Original 2 × 10 + 2 × 20 = 60.00, line discounts 9.00.
      assert.deepEqual(figures(await stored(page, 'sales/refund', refundId)), [6000, 900, 5100, 144, 4956])

      // The edit keeps the refund's discount; 雪碧 lowered to 1: 17.00 + 17.00 = 34.00, − 1.44 = 32.56.
      await clickHeader(page, '编辑')
      await page.locator('.orders-form').getByText('编辑订单').waitFor()
      await waitForLines(page, 2)
      await typeInto(await lineInput(page, 1, '退货量'), 1)
      await feeSums(page).getByText('总计金额：32.56').waitFor()
      assert.equal(await saveForm(page, '销退单'), refundId)
      assert.deepEqual(figures(await stored(page, 'sales/refund', refundId)), [4000, 600, 3400, 144, 3256])
      assert.deepEqual((await stored(page, 'sales/orders', saleId)).orders_goods.map((line) => line.refund_goods_cnt ?? 0), [2, 1, 0])
    })

    it('a whole refund of a discounted sale paid 50.00 of 82.60 asks back what the sale asked, so the customer is owed what was paid', async () => {
      const { page, baseUrl } = stage
      const saleId = await discountedSaleOnForm(page, baseUrl, seeded, seeded.members[1], [3, 2, 1], 2.4)
      await approveAndMoveStock(page, '出库')
      // 收款 of 50.00 only.
      await clickHeader(page, '收款')
      await page.waitForURL((url) => url.hash.startsWith('#/finance/receipt/create'))
      const sale = await stored(page, 'sales/orders', saleId)
      await page.locator('.settle-form .unsettle-orders-table').getByText(sale.orders_no).waitFor()
      await typeInto(page.locator('.unsettle-orders-table__input input'), 50)
      await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
      await expectMessage(page, '保存成功')
      await page.waitForURL((url) => url.hash.startsWith('#/finance/receipt/detail/'))
      await page.locator('.settle-detail').getByRole('button', { name: '审核通过' }).click()
      await expectMessage(page, '已审核通过')
      await openDetail(page, baseUrl, `/sales/orders/ordersDetail/${saleId}`)
      await detail(page).getByText('已结金额：50.00').waitFor()

      await clickHeader(page, '退货')
      await page.locator('.orders-form').getByText('销售退单').waitFor()
      await waitForLines(page, 3)
      await feeSums(page).getByText('整单优惠：2.40').waitFor()
      await feeSums(page).getByText('总计金额：82.60').waitFor()
      const refundId = await saveForm(page, '销退单')
      const refund = await stored(page, 'sales/refund', refundId)
      assert.deepEqual(figures(refund), figures(sale))
      assert.deepEqual(figures(refund), [10000, 1500, 8500, 240, 8260])
      await clickHeader(page, '审核通过')
      await expectMessage(page, '已审核通过')

      // The arrears report: 82.60 asked and 82.60 asked back, 50.00 received, so 50.00 is owed back.
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/finance/report/settleReport`)
      const row = page.locator('.arco-table-tr').filter({ hasText: MEMBERS[1] })
      await row.waitFor()
      const cells = await row.locator('.arco-table-td').allInnerTexts()
      assert.deepEqual(cells.slice(2, 6).map((text) => text.trim()), ['0.00', '0.00', '50.00', '-50.00'])
    })

    // Last in the flow: it takes 原价 and 折扣 out of the sales form's columns.
    it('a copy of a discounted sale under columns without 原价 saves a raised quantity and a typed price', async () => {
      const { page, baseUrl } = stage
      const saleId = await discountedSaleOnForm(page, baseUrl, seeded, seeded.members[0], [3, 2, 1], 2.4)
      await clickHeader(page, '复制')
      const form = page.locator('.sales-orders-create')
      await form.getByText('复制开单').waitFor()
      await waitForLines(page, 3)
      await form.locator('.orders-form-tools button').nth(1).click()
      const drawer = page.locator('.arco-drawer').filter({ hasText: '表格列配置' })
      for (const label of ['原价', '折扣%']) await drawer.locator('.table-set__tag').filter({ hasText: new RegExp(`^${label}$`) }).locator('.table-set__remove').click()
      await drawer.getByRole('button', { name: '确定' }).click()
      await drawer.waitFor({ state: 'detached' })
      await page.locator('.qz-orders-goods-table .arco-table-th').filter({ hasText: '原价' }).waitFor({ state: 'detached' })
      // 单价 now stands where 原价 stood: it shows the lines' prices, not their original prices.
      const prices = await Promise.all([0, 1, 2].map(async (index) => (await lineInput(page, index, '单价')).inputValue()))
      assert.deepEqual(prices, ['8.5', '17', '25.5'])
      // 可乐 raised to 4 and 雪碧 priced 16: 4 × 8.50 + 2 × 16 + 25.50 = 91.50, − 2.40 = 89.10;
      // original 40 + 40 + 30 = 110.00.
      await typeInto(await lineInput(page, 0, '数量'), 4)
      await typeInto(await lineInput(page, 1, '单价'), 16)
      await feeSums(page).getByText('总计金额：89.10').waitFor()
      await screenshot(page, 'sales-order-copy-without-original')
      const copyId = await saveForm(page, '待审核')
      assert.notEqual(copyId, saleId)
      const copy = await stored(page, 'sales/orders', copyId)
      assert.deepEqual(figures(copy), [11000, 1850, 9150, 240, 8910])
      assert.deepEqual(copy.orders_goods.map((line) => [line.goods_price, line.goods_ori_price]), [[850, 1000], [1600, 2000], [2550, 3000]])
    })
  })
}
