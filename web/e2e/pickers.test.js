// The goods pickers inside the sales order form: a level-1 customer gets the level price in the
// SKU dialog's chips and in a line picked from the line search.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'
import { lineTableCall } from './support/lineTable.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const FORM = '/sales/orders/ordersCreate'
const GOODS = { name: 'E2E拣选可乐', code: 'E2EPK001', price: 1000 }
const CUSTOMER = { name: 'E2E拣选一级客户', sale_grade: 1, state: 1 }

async function seed(page) {
  const prices = { price: GOODS.price, bid_price: 600, market_price: 0, min_price: 0 }
  await callAction(page, 'goods/index/saveGoods', {
    goodsId: '',
    version: 'v2',
    data: { name: GOODS.name, code: GOODS.code, unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ unit: '瓶', scale: 1, ...prices }], state: 1 },
  })
  const [goods] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: GOODS.code, pageNo: 1, pageSize: 5 }))
  assert.ok(goods, 'seeded goods')
  const customer = await callAction(page, 'store/index/saveStore', { storeId: '', data: CUSTOMER })
  assert.ok(customer?.data?._id, 'seeded customer')
}

const form = (page) => page.locator('.sales-orders-create')

async function openFormFor(page, baseUrl, customerName) {
  await page.goto(`${baseUrl}/index.html#${FORM}?t=${Date.now()}`)
  await form(page).locator('.qz-orders-goods-table').waitFor()
  const picker = form(page).locator('.sales-orders-create__customer')
  await picker.click()
  await picker.locator('input').fill(customerName, { force: true })
  await page.locator('.arco-select-option:visible').filter({ hasText: customerName }).first().click()
  await form(page).getByText('该客户享受会员折扣：8.5折').waitFor()
}

const tableLines = (page) => lineTableCall(page, 'getListData')

describe('goods pickers at a price level', () => {
  const stage = setUpStage(async ({ page, baseUrl }) => {
    await signIn(page, baseUrl, DEMO.username, DEMO.password)
    await seed(page)
  })

  it('the SKU dialog offers 批发价 and the chosen 等级价; the line search gives 8.50 too', async () => {
    const { page, baseUrl } = stage
    await openFormFor(page, baseUrl, CUSTOMER.name)

    // The scan path opens the SKU dialog.
    const footer = form(page).locator('.qz-orders-goods-table__footer')
    await footer.getByRole('button', { name: '扫码录入' }).click()
    const scan = footer.getByPlaceholder('请扫描商品编码或条形码')
    await scan.fill(GOODS.code)
    await scan.press('Enter')
    const dialog = page.locator('.arco-modal:visible').filter({ hasText: '选择商品' })
    await dialog.locator('.sku-modal__chip').first().waitFor()
    const chips = await dialog.locator('.sku-modal__chip').allTextContents()
    assert.deepEqual(
      chips.map((text) => text.trim()),
      ['10.00 批发价', '8.50 等级价'],
    )
    assert.equal((await dialog.locator('.sku-modal__chip--chosen').textContent()).trim(), '8.50 等级价')
    await dialog.getByRole('button', { name: '取消' }).click()
    await dialog.waitFor({ state: 'hidden' })

    // The line search: typing the code lists the goods; a click fills the line at the level price.
    const search = form(page).locator('.goods-popover__input input').first()
    await search.click()
    await search.fill(GOODS.code)
    const row = page.locator('.goods-popover__row').filter({ hasText: GOODS.name })
    await row.first().click()
    let lines = []
    for (let tries = 0; tries < 100 && !lines.length; tries += 1) {
      lines = await tableLines(page)
      if (!lines.length) await page.waitForTimeout(100)
    }
    assert.deepEqual(
      lines.map((line) => [line.goods_name, line.goods_price]),
      [[GOODS.name, 8.5]],
    )
  })
})
