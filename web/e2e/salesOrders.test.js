import assert from 'node:assert/strict'
import { join } from 'node:path'
import { DatabaseSync } from 'node:sqlite'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'
import { addPicked, lineTableCall, waitForLines } from './support/lineTable.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const FORM = '/sales/orders/ordersCreate'
// Prices in fen; the level-1 customer pays 85 %.
const GOODS = [
  { name: 'E2E销售可乐', code: 'E2ESO001', price: 1000 },
  { name: 'E2E销售雪碧', code: 'E2ESO002', price: 2000 },
  { name: 'E2E销售橙汁', code: 'E2ESO003', price: 3000 },
]
const CUSTOMERS = [
  { name: 'E2E一级客户', sale_grade: 1, contact: '王一', telephone: '13800000001' },
  { name: 'E2E标准客户', sale_grade: 0, contact: '李二', telephone: '13800000002' },
]
const MONEY_COLUMNS = [
  'goods_total_count',
  'goods_original_money',
  'goods_discount_money',
  'goods_total_money',
  'orders_extend_fee',
  'orders_discount_money',
  'orders_total_money',
]

async function seed(page) {
  const goods = {}
  for (const item of GOODS) {
    const prices = { price: item.price, bid_price: item.price / 2, market_price: item.price, min_price: 0 }
    const data = {
      name: item.name,
      code: item.code,
      unit: '瓶',
      unit_list: [{ unit: '瓶', scale: 1 }],
      sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }],
      state: 1,
      ...prices,
    }
    await callAction(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
    const [row] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: item.code, pageNo: 1, pageSize: 5 }))
    assert.ok(row, `seeded goods ${item.name}`)
    goods[item.code] = row
  }
  const customers = {}
  for (const item of CUSTOMERS) {
    const answer = await callAction(page, 'store/index/saveStore', { storeId: '', data: { ...item, state: 1 } })
    customers[item.name] = answer?.data?._id
    assert.ok(customers[item.name], `seeded customer ${item.name}`)
  }
  return { goods, customers }
}

// What the back end stored for an order, straight from its database (amounts in tenths of a fen).
function storedOrder(dataDir, id) {
  const db = new DatabaseSync(join(dataDir, 'vendalo.db'), { readOnly: true })
  try {
    const header = db.prepare(`SELECT orders_no, orders_date, ${MONEY_COLUMNS.join(', ')} FROM orders WHERE _id = ?`).get(id)
    const lines = db
      .prepare('SELECT goods_name, goods_cnt, goods_price, total_money, gift, biz_type FROM orders_goods WHERE orders_id = ? ORDER BY seq')
      .all(id)
    return { header: { ...header }, lines: lines.map((line) => ({ ...line })) }
  } finally {
    db.close()
  }
}

const form = (page) => page.locator('.sales-orders-create')
async function openForm(page, baseUrl, query = '') {
  // A fresh document each time: a hash change alone would land in the form the last flow left.
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#${FORM}${query}`)
  await form(page).locator('.qz-orders-goods-table').waitFor()
}

// Fills the picker's own search box rather than typing at whatever has focus: keys typed while a
// freshly opened page still moves focus were lost and the search never ran.
async function pickCustomer(page, name) {
  const picker = form(page).locator('.sales-orders-create__customer')
  await picker.click()
  // With a customer chosen the box shows the name and keeps its input hidden until the search starts.
  await picker.locator('input').fill(name, { force: true })
  await page.locator('.arco-select-option:visible').filter({ hasText: name }).first().click()
}

const lineList = (page) => lineTableCall(page, 'getListData')

async function enterMoney(page, label, value) {
  const input = form(page)
    .locator('.arco-form-item')
    .filter({ has: page.locator('.arco-form-item-label', { hasText: label }) })
    .locator('input')
  await input.click()
  await input.fill(String(value))
  await input.press('Tab')
}

async function saveAndOpen(page, { byKey = false } = {}) {
  if (byKey) await page.keyboard.press('Control+s')
  else await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await page.waitForURL((url) => url.hash.startsWith('#/sales/orders/ordersDetail/'))
  return new URL(page.url()).hash.split('?')[0].split('/').pop()
}

describe('sales order form', () => {
  let seeded
  const stage = setUpStage(async ({ page, baseUrl }) => {
    await signIn(page, baseUrl, DEMO.username, DEMO.password)
  })
  before(async () => {
    seeded = await seed(stage.page)
  })

  it('saves a level-1 order with a gift, a return and an exchange, and an edit stores the same totals', async () => {
    const { page, baseUrl, dataDir } = stage
    const [cola, sprite, juice] = GOODS.map((item) => seeded.goods[item.code])
    await openForm(page, baseUrl)
    await pickCustomer(page, CUSTOMERS[0].name)
    await form(page).getByText('该客户享受会员折扣：8.5折').waitFor()

    // The form offers no control for return and exchange lines: they come in through the table itself.
    await addPicked(page, cola, '', 3)
    await addPicked(page, sprite, '', 1)
    await addPicked(page, { ...juice, main_price: 0 }, '', 1, true)
    await addPicked(page, juice, 'return', 1)
    await addPicked(page, sprite, 'exchange', 1)
    await waitForLines(page, 6)
    await enterMoney(page, '其他费用', 5)
    await enterMoney(page, '整单优惠', 10)

    // Level price 85 %: 3 × 8.5 + 17 + gift 0 − 25.5 (return) − 17 + 17 (exchange) = 17; + 5 − 10 = 12.
    const totals = form(page).locator('.orders-fees__sums')
    await totals.getByText('总计金额：12.00').waitFor()
    await screenshot(page, 'sales-order-form')

    const id = await saveAndOpen(page)
    await page.locator('.orders-detail__header').getByText('待审核').waitFor()
    const first = storedOrder(dataDir, id)
    // Tenths of a fen; the quantity in thousandths.
    assert.deepEqual(
      Object.fromEntries(MONEY_COLUMNS.map((key) => [key, first.header[key]])),
      {
        goods_total_count: 4000,
        goods_original_money: 50000,
        goods_discount_money: 33000,
        goods_total_money: 17000,
        orders_extend_fee: 5000,
        orders_discount_money: 10000,
        orders_total_money: 12000,
      },
    )
    assert.deepEqual(
      first.lines.map((line) => [line.goods_cnt, line.total_money, line.gift ? 1 : 0, line.biz_type]),
      [
        [3000, 25500, 0, ''],
        [1000, 17000, 0, ''],
        [1000, 0, 1, ''],
        [-1000, -25500, 0, 'return'],
        [-1000, -17000, 0, 'exchange'],
        [1000, 17000, 0, 'exchange'],
      ],
    )

    await openForm(page, baseUrl, `?type=edit&id=${id}`)
    await form(page).getByText('编辑订单').waitFor()
    await waitForLines(page, 6)
    await totals.getByText('总计金额：12.00').waitFor()
    assert.equal(await saveAndOpen(page, { byKey: true }), id)
    const second = storedOrder(dataDir, id)
    assert.deepEqual(second, first)
  })

  it('holds an order, starts a new one, takes the held one up and saves it', async () => {
    const { page, baseUrl, dataDir } = stage
    await openForm(page, baseUrl)
    await pickCustomer(page, CUSTOMERS[0].name)
    await addPicked(page, seeded.goods[GOODS[0].code], '', 2)
    await waitForLines(page, 1)
    await enterMoney(page, '其他费用', 5)
    await form(page).getByPlaceholder('请输入内容').nth(1).fill('E2E挂单内部备注')

    await form(page).getByRole('button', { name: '挂单', exact: true }).click()
    const offer = page.locator('.arco-modal').filter({ hasText: '挂单提示' })
    await offer.getByText('挂单成功，是否要创建新订单').waitFor()
    await offer.getByRole('button', { name: '立即创建' }).click()
    await waitForLines(page, 0)
    await form(page).getByText('该客户享受会员折扣').waitFor({ state: 'hidden' })
    assert.equal(await form(page).getByPlaceholder('请输入内容').nth(1).inputValue(), '')

    await form(page).locator('.arco-btn-group').filter({ hasText: '挂单' }).locator('button').last().click()
    await page.locator('.arco-dropdown-option').filter({ hasText: CUSTOMERS[0].name }).first().click()
    await waitForLines(page, 1)
    await form(page).getByText('该客户享受会员折扣：8.5折').waitFor()
    assert.equal(await form(page).getByPlaceholder('请输入内容').nth(1).inputValue(), 'E2E挂单内部备注')
    await form(page).locator('.orders-fees__sums').getByText('总计金额：22.00').waitFor()
    await page.keyboard.press('Escape')

    const id = await saveAndOpen(page)
    const stored = storedOrder(dataDir, id)
    assert.equal(stored.header.orders_total_money, 22000)
    assert.deepEqual(stored.lines.map((line) => [line.goods_name, line.goods_cnt, line.total_money]), [[GOODS[0].name, 2000, 17000]])
  })

  it('asks before emptying the lines when the customer changes', async () => {
    const { page, baseUrl } = stage
    await openForm(page, baseUrl)
    await pickCustomer(page, CUSTOMERS[0].name)
    await addPicked(page, seeded.goods[GOODS[0].code], '', 2)
    await waitForLines(page, 1)

    const question = page.locator('.arco-modal').filter({ hasText: '客户变更' })
    await pickCustomer(page, CUSTOMERS[1].name)
    await question.getByText('切换客户是否清空商品清单，是否继续？').waitFor()
    await question.getByRole('button', { name: '取消' }).click()
    await question.waitFor({ state: 'hidden' })
    // Cancelling keeps the lines but the customer has changed, and with it the price level.
    await waitForLines(page, 1)
    await form(page).getByText('该客户享受会员折扣').waitFor({ state: 'hidden' })
    assert.match(await form(page).locator('.sales-orders-create__customer').innerText(), new RegExp(CUSTOMERS[1].name))

    await pickCustomer(page, CUSTOMERS[0].name)
    await question.getByRole('button', { name: '确定' }).click()
    await waitForLines(page, 0)
    await form(page).getByText('该客户享受会员折扣：8.5折').waitFor()
  })

  it('adds a line through the scan input at the customer\'s level price', async () => {
    const { page, baseUrl } = stage
    await openForm(page, baseUrl)
    await pickCustomer(page, CUSTOMERS[0].name)
    await form(page).getByRole('button', { name: '扫码录入' }).click()
    const scan = form(page).getByPlaceholder('请扫描商品编码或条形码')
    await scan.fill(GOODS[1].code)
    await scan.press('Enter')
    const dialog = page.locator('.arco-modal').filter({ hasText: '选择商品' })
    await dialog.getByRole('button', { name: '确认选择' }).click()
    await waitForLines(page, 1)
    const [line] = await lineList(page)
    assert.deepEqual(
      [line.goods_name, line.goods_cnt, line.goods_ori_price, line.goods_rate, line.goods_price, line.total_money],
      [GOODS[1].name, 1, 20, 85, 17, 17],
    )
    await form(page).locator('.orders-fees__sums').getByText('总计金额：17.00').waitFor()
  })
})
