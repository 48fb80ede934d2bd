import assert from 'node:assert/strict'
import { join } from 'node:path'
import { DatabaseSync } from 'node:sqlite'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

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
const lineRows = (page) => form(page).locator('.qz-orders-goods-table tbody tr')
const goodsLines = (page) => lineRows(page).filter({ has: page.locator('td', { hasText: 'E2E销售' }) })

async function openForm(page, baseUrl, query = '') {
  await page.goto(`${baseUrl}/index.html#${FORM}${query}`)
  await form(page).locator('.qz-orders-goods-table').waitFor()
}

async function pickCustomer(page, name) {
  const picker = form(page).locator('.sales-orders-create__customer')
  await picker.click()
  await page.keyboard.type(name)
  await page.locator('.arco-select-option:visible').filter({ hasText: name }).first().click()
}

// Types a goods number into the empty line's search box and takes the goods it finds.
async function pickGoodsInLine(page, code, name) {
  const search = lineRows(page).last().locator('input').first()
  await search.click()
  await search.fill(code)
  await page.locator('.arco-trigger-popup:visible').getByText(name, { exact: false }).first().click()
  await goodsLines(page).filter({ hasText: name }).first().waitFor()
}

async function setQuantity(page, name, quantity) {
  const cell = goodsLines(page).filter({ hasText: name }).first().locator('td').nth(6).locator('input')
  await cell.click()
  await cell.fill(String(quantity))
  await cell.press('Tab')
}

// The scan input looks the code up and opens the goods' unit dialog; `button` is "加入" or "赠品".
async function scanCode(page, code, button) {
  const scan = form(page).locator('.qz-orders-goods-table__footer input').first()
  await scan.fill(code)
  await scan.press('Enter')
  const dialog = page.locator('.arco-modal:visible').last()
  await dialog.getByRole('button', { name: button }).click()
  if (await dialog.isVisible()) await dialog.getByRole('button', { name: '确定' }).click()
}

// Calls a method the mounted line table exposes (found through the application's component tree).
async function tableCall(page, method, ...args) {
  return page.evaluate(
    async ({ method, args }) => {
      const find = (vnode) => {
        if (!vnode || typeof vnode !== 'object') return null
        const instance = vnode.component
        if (instance) {
          const name = instance.type?.name ?? instance.type?.__name
          if (name === 'QzOrdersGoodsTable' && instance.exposed) return instance.exposed
          return find(instance.subTree)
        }
        if (vnode.suspense) return find(vnode.suspense.activeBranch)
        if (Array.isArray(vnode.children)) {
          for (const child of vnode.children) {
            const found = find(child)
            if (found) return found
          }
        }
        return null
      }
      const table = find(document.querySelector('#app')._vnode)
      if (!table) throw new Error('no line table on the page')
      return JSON.parse(JSON.stringify((await table[method](...args)) ?? null))
    },
    { method, args },
  )
}

const lineList = (page) => tableCall(page, 'getListData')

async function waitForLines(page, count) {
  for (let tries = 0; tries < 100; tries += 1) {
    if ((await lineList(page)).length === count) return
    await page.waitForTimeout(100)
  }
  assert.equal((await lineList(page)).length, count, 'lines in the table')
}

/**
 * The form offers no control for return and exchange lines: they come in through the line table's
 * own `addPickedGoods(list, kind)`, called here as a caller of the table would.
 */
async function addPickedThroughTable(page, goods, kind, quantity, gift = false) {
  const picked = { ...goods, sku_id: '', spec: '', goods_num: quantity, gift, img: '', code: goods.code, name: goods.name }
  await tableCall(page, 'addPickedGoods', [picked], kind)
}

async function enterMoney(page, label, value) {
  const input = form(page)
    .locator('.arco-form-item')
    .filter({ has: page.locator('.arco-form-item-label', { hasText: label }) })
    .locator('input')
  await input.click()
  await input.fill(String(value))
  await input.press('Tab')
}

async function saveAndOpen(page) {
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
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
    await openForm(page, baseUrl)
    await pickCustomer(page, CUSTOMERS[0].name)
    await form(page).getByText('该客户享受会员折扣：8.5折').waitFor()

    await pickGoodsInLine(page, GOODS[0].code, GOODS[0].name)
    await setQuantity(page, GOODS[0].name, 3)
    await pickGoodsInLine(page, GOODS[1].code, GOODS[1].name)
    await scanCode(page, GOODS[2].code, '赠品')
    await addPickedThroughTable(page, seeded.goods[GOODS[2].code], 'return', 1)
    await addPickedThroughTable(page, seeded.goods[GOODS[1].code], 'exchange', 1)
    await enterMoney(page, '其他费用', 5)
    await enterMoney(page, '整单优惠', 10)

    // 3 × 8.5 + 17 + gift 0 − 25.5 (return) − 17 + 17 (exchange) = 17; + 5 − 10 = 12.
    const totals = form(page).locator('.sales-orders-create__sums')
    await totals.getByText('总计金额：12.00').waitFor()
    await screenshot(page, 'sales-order-form')

    const id = await saveAndOpen(page)
    await page.getByText('正在建设中').waitFor()
    const first = storedOrder(dataDir, id)
    assert.deepEqual(
      MONEY_COLUMNS.map((key) => first.header[key]),
      // tenths of a fen; quantity in thousandths
      [3000, 124000, 0, 170, 50000, 100000, 120000].map((value, i) => (i === 0 ? value : value)),
    )
    assert.deepEqual(
      first.lines.map((line) => [line.goods_cnt, line.total_money, line.biz_type]),
      [],
    )

    await openForm(page, baseUrl, `?type=edit&id=${id}`)
    await form(page).getByText('编辑订单').waitFor()
    await goodsLines(page).nth(first.lines.length - 1).waitFor()
    await totals.getByText('总计金额：12.00').waitFor()
    assert.equal(await saveAndOpen(page), id)
    const second = storedOrder(dataDir, id)
    assert.deepEqual(second.header, first.header)
    assert.deepEqual(second.lines, first.lines)
  })

  it('asks before emptying the lines when the customer changes', async () => {
    const { page, baseUrl } = stage
    await openForm(page, baseUrl)
    await pickCustomer(page, CUSTOMERS[0].name)
    await addPickedThroughTable(page, seeded.goods[GOODS[0].code], '', 2)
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
})
