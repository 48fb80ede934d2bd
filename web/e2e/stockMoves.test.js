// Transfers and stock-takings in the browser: a transfer A→B executed moves 5 from A to B; a
// stock-taking asks to lock its warehouse, a cancelled form unlocks it, and the lock dialog
// unlocks it once counting is done.
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const GOODS = { name: 'E2E调拨可乐', code: 'E2EMV001' }
const TARGET = 'E2E二号仓'
const COUNTED = 'E2E盘点仓'

async function warehouses(page) {
  const answer = await callAction(page, 'stock/warehouse/list', {})
  return Object.fromEntries((answer?.data ?? []).map((w) => [w.name, w]))
}

async function seed(page) {
  for (const name of [TARGET, COUNTED]) await callAction(page, 'stock/warehouse/save', { id: '', data: { name, state: 1, remark: '' } })
  const byName = await warehouses(page)
  const source = Object.values(byName).find((w) => w.disabled)
  const prices = { price: 1000, bid_price: 500, market_price: 0, min_price: 0 }
  const stock = [source, byName[COUNTED]].map((w) => ({ warehouse_id: w._id, stock_num: 10, cost_price: 200 }))
  await callAction(page, 'goods/index/saveGoods', {
    goodsId: '',
    version: 'v2',
    data: { name: GOODS.name, code: GOODS.code, unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ unit: '瓶', scale: 1, ...prices }], stock_datas: stock, state: 1 },
  })
  const [goods] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: GOODS.code, pageNo: 1, pageSize: 5 }))
  assert.ok(goods, 'seeded goods')
  return { goods, source, target: byName[TARGET], counted: byName[COUNTED] }
}

async function stockIn(page, goods, warehouse) {
  const [row] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: goods.code, warehouseId: warehouse._id, pageNo: 1, pageSize: 5 }))
  return Number(row?.stock_num ?? 0)
}

async function lockState(page, name) {
  return (await warehouses(page))[name]?.state
}

const noOpenDropdown = (page) =>
  page.waitForFunction(() => ![...document.querySelectorAll('.arco-select-dropdown')].some((e) => e.offsetParent !== null))

async function chooseWarehouse(page, picker, name) {
  await noOpenDropdown(page)
  await picker.click()
  await page.locator('.arco-select-option:visible').filter({ hasText: name }).first().click()
  await noOpenDropdown(page)
}

// Picks the goods from the line's own search box.
async function pickGoods(page, scope) {
  const search = scope.locator('.goods-popover__input input').first()
  await search.click()
  await search.fill(GOODS.code)
  await page.locator('.goods-popover__row').filter({ hasText: GOODS.name }).first().click()
  await scope.getByText(`No.${GOODS.code}`).waitFor()
}

// Types into the goods line's own input and leaves it (a focused field shows its old value as
// the placeholder, so the keys go to whatever has the focus then).
async function typeIn(scope, placeholder, value) {
  await scope.locator('.arco-table-tr').filter({ hasText: GOODS.name }).getByPlaceholder(placeholder).click()
  const keyboard = scope.page().keyboard
  await keyboard.press('Control+a')
  await keyboard.type(String(value))
  await keyboard.press('Tab')
}

async function saveAndOpen(page, kind) {
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await page.waitForURL((url) => url.hash.startsWith(`#/stock/${kind}/detail/`))
}

async function approveAndExecute(page) {
  await page.getByRole('button', { name: '审核通过' }).click()
  await expectMessage(page, '已审核通过')
  await page.getByRole('button', { name: '执行同步' }).click()
  await expectMessage(page, '已执行同步完成')
  await page.getByText('库存同步').waitFor()
}

describe('transfers and stock-taking', () => {
  let seeded
  const stage = setUpStage(async ({ page, baseUrl }) => {
    await signIn(page, baseUrl, DEMO.username, DEMO.password)
  })
  before(async () => {
    seeded = await seed(stage.page)
  })

  it('a transfer A→B of 5 executed leaves A −5 and B +5', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/stock/transfer/create`)
    const form = page.locator('.sheet-form')
    await form.locator('.qz-sheet-goods-table').waitFor()
    const [from, to] = await form.locator('.sheet-form__warehouse').all()
    await chooseWarehouse(page, from, '默认仓库')
    await chooseWarehouse(page, to, '默认仓库')
    await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
    await form.getByText('调入仓库不能与调出仓库相同').waitFor()
    await chooseWarehouse(page, to, TARGET)
    await pickGoods(page, form)
    await typeIn(form, '调拨数量', 5)
    await form.getByText('总金额：10.00').waitFor()
    await screenshot(page, 'transfer-form')
    await saveAndOpen(page, 'transfer')
    await page.getByText(`调拨仓库：默认仓库 -> ${TARGET}`).waitFor()
    const lines = page.locator('.arco-card').filter({ hasText: '调拨清单' })
    const titles = await lines.locator('.arco-table-th').allInnerTexts()
    assert.deepEqual(
      titles.map((title) => title.trim()),
      ['序号', '商品名称', '规格/属性', '单位', '账面数量', '调拨数量', '单价(元)', '金额(元)', '备注'],
    )
    await approveAndExecute(page)
    await page.getByText('调拨出库').first().waitFor()
    await page.getByText('调拨入库').first().waitFor()
    await page.getByRole('button', { name: '标记完成' }).waitFor()
    assert.equal(await stockIn(page, seeded.goods, seeded.source), 5)
    assert.equal(await stockIn(page, seeded.goods, seeded.target), 5)
  })

  it('stock-taking asks to lock the warehouse, counts 8 of 10 and stays locked until unlocked', async () => {
    const { page, baseUrl } = stage
    const open = async () => {
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/stock/invetak/create`)
      await page.locator('.sheet-form .qz-sheet-goods-table').waitFor()
      return page.locator('.sheet-form')
    }
    let form = await open()
    const picker = form.locator('.sheet-form__warehouse')
    const prompt = page.locator('.arco-modal:visible').filter({ hasText: '该仓库暂未锁定，锁定后才可以进行盘点' })

    // Cancelling the question leaves no warehouse chosen and nothing locked.
    await chooseWarehouse(page, picker, COUNTED)
    await prompt.getByRole('button', { name: '取消' }).click()
    await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
    await form.getByText('请选择盘点仓库').waitFor()
    assert.equal(await lockState(page, COUNTED), 1)

    // Locking it, then leaving the form with 取消, unlocks it again.
    await chooseWarehouse(page, picker, COUNTED)
    await prompt.getByRole('button', { name: '确定' }).click()
    await prompt.waitFor({ state: 'hidden' })
    assert.equal(await lockState(page, COUNTED), 2)
    await form.getByRole('button', { name: '取消' }).click()
    // The chosen warehouse is unsaved work: the form asks before it drops it.
    await page.locator('.arco-modal:visible').filter({ hasText: '当前页面有未保存的内容' }).getByRole('button', { name: '确定' }).click()
    for (let tries = 0; tries < 50 && (await lockState(page, COUNTED)) !== 1; tries += 1) await page.waitForTimeout(100)
    assert.equal(await lockState(page, COUNTED), 1)

    form = await open()
    await chooseWarehouse(page, form.locator('.sheet-form__warehouse'), COUNTED)
    await prompt.getByRole('button', { name: '确定' }).click()
    await prompt.waitFor({ state: 'hidden' })
    await pickGoods(page, form)
    await typeIn(form, '实际数量', 8)
    await form.getByText('盘亏金额：-4.00').waitFor()
    await saveAndOpen(page, 'invetak')
    await approveAndExecute(page)
    await page.getByText('报损出库').first().waitFor()
    await screenshot(page, 'invetak-detail')
    assert.equal(await stockIn(page, seeded.goods, seeded.counted), 8)
    assert.equal(await lockState(page, COUNTED), 2)

    // Unlocking is a person's act, in the lock dialog of the list.
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/stock/invetak/index`)
    await page.getByRole('button', { name: '盘点后解锁' }).click()
    const dialog = page.locator('.arco-modal:visible').filter({ hasText: '锁定仓库' })
    const row = dialog.locator('.arco-table-tr').filter({ hasText: COUNTED })
    await row.getByText('锁定').waitFor()
    await row.locator('.arco-switch').click()
    for (let tries = 0; tries < 50 && (await lockState(page, COUNTED)) !== 1; tries += 1) await page.waitForTimeout(100)
    assert.equal(await lockState(page, COUNTED), 1)
  })
})
