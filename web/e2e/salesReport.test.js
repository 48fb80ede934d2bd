import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { stores } from './support/cloud.js'
import { expectPath, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const CUSTOMER = 'E2E报表客户'
const GOODS = { name: 'E2E报表饮料', code: 'E2ERP001' }

async function seed(page) {
  const prices = { price: 12345, bid_price: 6000, market_price: 12345, min_price: 0 }
  const data = { name: GOODS.name, code: GOODS.code, unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }], state: 1, ...prices }
  await callAction(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
  const [goods] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: GOODS.code, pageNo: 1, pageSize: 5 }))
  assert.ok(goods, 'seeded goods')
  const customerId = (await callAction(page, 'store/index/saveStore', { storeId: '', data: { name: CUSTOMER, state: 1 } }))?.data?._id
  assert.ok(customerId, 'seeded customer')
  return { goods, customerId }
}

// A sale of `count` bottles at 123.45 yuan (fen on the wire), approved unless told not to.
async function sale(page, { goods, customerId }, count, ordersDate, approve = true) {
  const line = { goods_id: goods._id, goods_name: goods.name, goods_unit: '瓶', goods_cnt: count, goods_price: 12345 }
  const saved = await callAction(page, 'sales/orders/saveOrders', { ordersId: '', data: { store_id: customerId, orders_date: ordersDate, orders_goods: [line] } })
  assert.equal(typeof saved?.data, 'string', `order saved: ${JSON.stringify(saved)}`)
  if (approve) assert.ok(!(await callAction(page, 'sales/orders/approvedOrders', { ordersId: saved.data }))?.code)
}

const card = (page, title) => page.locator(`.total-data [data-card="${title}"]`)

for (const store of stores()) {
  describe(`sales statistics (${store})`, () => {
    let seeded
    // The figures count the company's days (UTC+8); the browser sits in the same zone, as its users do.
    const stage = setUpStage(async ({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password), { timezoneId: 'Asia/Shanghai' }, { store })
    before(async () => {
      seeded = await seed(stage.page)
    })

    it('the home page shows today’s sales once a sale is approved, and not a draft', async () => {
      const { page, baseUrl } = stage
      await sale(page, seeded, 1, Date.now())
      await sale(page, seeded, 5, Date.now(), false)
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/home`)
      // The figure counts up to 123.45 (its decimals are a part of their own).
      await card(page, '今日销售').locator('.arco-statistic-value').filter({ hasText: /^123\s*\.45$/ }).waitFor()
      await card(page, '今日销售').getByText('销售笔数 1').waitFor()
      await card(page, '本月销售').getByText('销售笔数 1').waitFor()
      await page.locator('.chart-data canvas').waitFor()
      await screenshot(page, 'home-dashboard')
    })

    it('a customer drills down from the report, and 详细 lists the documents behind the figure', async () => {
      const { page, baseUrl } = stage
      await sale(page, seeded, 2, Date.now() - 2 * 86400000)
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/report/index`)
      const row = page.locator('.arco-table-tr').filter({ hasText: CUSTOMER })
      await row.getByText('x3').waitFor()
      await row.getByText('370.35').first().waitFor()
      await screenshot(page, 'sales-report')

      await row.getByText(CUSTOMER).click()
      await expectPath(page, `/sales/report/storeReport/${seeded.customerId}`)
      await page.getByText(`客户:${CUSTOMER}`).waitFor()
      await page.locator('[data-card="销售总额"]').getByText('销售单数 2').waitFor()
      await page.locator('.arco-tabs-tab').filter({ hasText: '按日期统计' }).click()
      const days = page.locator('.report-drill .arco-table-tr').filter({ hasText: '详情' })
      await days.nth(1).waitFor()
      assert.equal(await days.count(), 2)
      await screenshot(page, 'sales-report-customer')

      // Today's row: one approved sale, and a draft that is no figure and stays out of the list.
      const today = new Date(Date.now() + 8 * 3600000).toISOString().slice(0, 10)
      await days.filter({ hasText: today }).getByText('详情').click()
      const dialog = page.locator('.arco-modal').filter({ hasText: '销售单量' })
      assert.equal((await dialog.locator('.arco-descriptions-item-value').nth(1).innerText()).trim(), '1')
      await dialog.getByText('详细').first().click()
      await expectPath(page, '/sales/orders/ordersList')
      // The list takes the row's customer, its one day whole and the approved states.
      const query = new URLSearchParams(new URL(page.url()).hash.split('?')[1])
      assert.equal(query.get('storeId'), seeded.customerId)
      assert.equal(Number(query.get('endDay')) - Number(query.get('startDay')), 86400000 - 1)
      // The report's tabs stay open behind the list, with rows of their own.
      const listed = page.locator('.arco-table-tr:visible').filter({ hasText: CUSTOMER })
      await listed.first().waitFor()
      assert.equal(await listed.count(), 1)
      await screenshot(page, 'sales-report-orders-list')
    })
  })
}
