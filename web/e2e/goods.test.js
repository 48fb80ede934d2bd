import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import * as XLSX from 'xlsx'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { REPO } from './support/cloud.js'
import { expectMessage, pickOption, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const GOODS = 'E2E可乐'
const TEMPLATE = join(REPO, 'web/public/static/excel/goods-template.xlsx')
// A one-pixel PNG.
const PICTURE = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)

const formItem = (scope, label) =>
  scope.locator('.arco-form-item').filter({ has: scope.page().locator('.arco-form-item-label', { hasText: label }) })

async function openGoodsList(page, baseUrl, keyword = '') {
  await page.goto(`${baseUrl}/index.html#/goods/index`)
  const search = page.getByPlaceholder('请输入搜索关键词')
  await search.fill(keyword)
  await search.press('Enter')
}

// Saving closes the form's tab; the next step starts once the page has left it.
async function saveForm(page) {
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await page.waitForURL((url) => !url.hash.startsWith('#/goods/create'))
}

const tableRow = (page, text) => page.locator('.arco-table-tr').filter({ hasText: text })

async function findGoods(page, keyword) {
  return rowsOf(await callAction(page, 'goods/index/listGoods', { keyword, pageNo: 1, pageSize: 50 }))
}

describe('goods catalogue', () => {
  let folder
  const stage = setUpStage(({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password))
  before(async () => {
    folder = await mkdtemp(join(tmpdir(), 'vendalo-e2e-goods-'))
  })
  after(() => rm(folder, { recursive: true, force: true }))

  it('creates goods with two units, two colours, per-SKU prices and initial stock', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/goods/create`)
    const form = page.locator('.goods-create')
    await formItem(form, '商品名称').locator('input').fill(GOODS)

    await form.getByText('启用多单位').click()
    const units = page.locator('.arco-modal').filter({ hasText: '多单位设置' })
    await pickOption(page, formItem(units, '基本单位').locator('.arco-select-view'), '瓶')
    await units.getByRole('button', { name: '新增单位' }).click()
    const auxRow = units.locator('.unit-row')
    await pickOption(page, auxRow.locator('.arco-select-view'), '箱')
    await auxRow.locator('.arco-input-number input').fill('12')
    await units.getByRole('button', { name: '确定' }).click()
    // The dialog only hands its units to the form: nothing is saved yet, and nothing says so.
    await units.waitFor({ state: 'hidden' })
    await formItem(form, '商品单位').locator('input[readonly]').first().waitFor()
    assert.equal(await formItem(form, '商品单位').locator('input').first().inputValue(), '瓶 / 箱(=12瓶)')

    await form.getByText('启用多规格').click()
    const specs = page.locator('.arco-drawer').filter({ hasText: '规格/属性设置' })
    await specs.getByRole('button', { name: '颜色', exact: true }).click()
    for (const value of ['黄', '绿']) await specs.locator('.arco-tag').filter({ hasText: value }).locator('.arco-tag-close-btn').click()
    await specs.getByRole('button', { name: '确定' }).click()

    await form.locator('.sku-data-view__diff').click()
    const prices = form.locator('.sku-price-table__price input')
    await prices.first().waitFor()
    assert.equal(await prices.count(), 2)
    await prices.nth(0).fill('3')
    await prices.nth(1).fill('3.5')

    await form.locator('.goods-create__stock-switch').click()
    const stockRows = form.locator('.sku-stock-table .arco-table-tr').filter({ has: page.locator('input') })
    await stockRows.first().waitFor()
    for (const row of [stockRows.nth(0), stockRows.nth(1)]) {
      await row.locator('.sku-stock-table__stock_num input').fill('10')
      await row.locator('.sku-stock-table__cost_price input').fill('2.5')
      await row.locator('.sku-stock-table__cost_price input').blur()
    }
    assert.equal(await stockRows.nth(0).locator('.sku-stock-table__cost_amount input').inputValue(), '25')
    await screenshot(page, 'goods-form')

    await saveForm(page)

    await openGoodsList(page, baseUrl, GOODS)
    const row = tableRow(page, GOODS)
    await row.waitFor()
    await row.locator('.goods-index__units').hover()
    await page.locator('.arco-popover-content').filter({ hasText: '瓶 / 箱(=12瓶)' }).waitFor()
    await screenshot(page, 'goods-list')

    const [stored] = await findGoods(page, GOODS)
    assert.equal(stored.stock_num, 20)
    assert.equal(stored.cost_price, 250)
    assert.deepEqual(
      stored.sku_datas.map((sku) => [sku.name, sku.unit, sku.price]),
      [['红', '瓶', 300], ['蓝', '瓶', 350]],
    )
    assert.match(stored.code, /^SP\d{6}$/)
  })

  it('copies the goods into a new one', async () => {
    const { page, baseUrl } = stage
    const [source] = await findGoods(page, GOODS)
    await page.goto(`${baseUrl}/index.html#/goods/create?id=${source._id}&type=copyAdd`)
    const name = formItem(page.locator('.goods-create'), '商品名称').locator('input')
    await page.waitForFunction(() => document.querySelectorAll('.sku-price-table__price input').length === 2)
    assert.equal(await name.inputValue(), GOODS)
    await name.fill(`${GOODS}-复制`)
    await saveForm(page)

    const found = await findGoods(page, GOODS)
    assert.equal(found.length, 2)
    const copy = found.find((goods) => goods.name === `${GOODS}-复制`)
    assert.ok(copy)
    assert.notEqual(copy._id, source._id)
    assert.notEqual(copy.code, source.code)
    assert.equal((await findGoods(page, source.code))[0].name, GOODS)
  })

  it('keeps saving off when the goods to edit cannot be loaded', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/goods/create?id=no-such-goods`)
    await expectMessage(page, '未找到商品信息')
    await page.waitForFunction(() => !document.querySelector('.goods-create .arco-spin-loading'))
    assert.equal(await page.getByRole('button', { name: '保存 (Ctrl+S)' }).isDisabled(), true)
  })

  it('shows an uploaded picture in the list', async () => {
    const { page, baseUrl } = stage
    const [goods] = await findGoods(page, GOODS)
    await page.goto(`${baseUrl}/index.html#/goods/create?id=${goods._id}`)
    await page.waitForFunction(() => document.querySelectorAll('.sku-price-table__price input').length === 2)
    await page.locator('.goods-create .arco-upload input[type=file]').setInputFiles({ name: 'cola.png', mimeType: 'image/png', buffer: PICTURE })
    await page.locator('.goods-create .arco-upload-list-picture img').waitFor()
    await saveForm(page)

    await openGoodsList(page, baseUrl, GOODS)
    const picture = tableRow(page, `No.${goods.code}`).locator('.goods-cell__img img')
    await picture.waitFor()
    const src = await picture.getAttribute('src')
    assert.match(src, /\/file\/.+\.png\?x-oss-process=image\/resize,w_140$/)
    assert.equal((await fetch(src)).status, 200)
  })

  it('names the bad row of an imported sheet and imports the template examples', async () => {
    const { page, baseUrl } = stage
    const book = XLSX.read(await readFile(TEMPLATE))
    const sheet = book.Sheets[book.SheetNames[0]]
    const examples = XLSX.utils.sheet_to_json(sheet, { range: 1 }).length
    const good = join(folder, 'goods.xlsx')
    await writeFile(good, XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }))
    XLSX.utils.sheet_add_aoa(sheet, [['', 'E2E坏行', '', '盒(=0个)', 1]], { origin: -1 })
    const bad = join(folder, 'goods-bad.xlsx')
    await writeFile(bad, XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }))

    await openGoodsList(page, baseUrl)
    await page.getByRole('button', { name: '导数据' }).click()
    await page.locator('.arco-dropdown-option').filter({ hasText: '导入商品数据' }).click()
    const dialog = page.locator('.arco-modal').filter({ hasText: '导入数据' })
    const upload = dialog.locator('input[type=file]')
    await upload.setInputFiles(bad)
    await dialog.locator('.arco-alert-error').filter({ hasText: `第【${examples + 3}】行` }).waitFor()
    await screenshot(page, 'goods-import-error')
    assert.equal((await findGoods(page, '示例商品')).length, 0)

    await upload.setInputFiles(good)
    await dialog.locator('.arco-alert-success').filter({ hasText: '执行数据导入' }).waitFor()
    await dialog.getByRole('button', { name: '确定' }).click()
    await tableRow(page, '示例商品-单单位').waitFor()
    const imported = await findGoods(page, '示例商品')
    assert.equal(imported.length, 3)
    // The examples carry no codes: the server issues them, so they never collide with goods already there.
    assert.ok(imported.every((goods) => /^SP\d{6}$/.test(goods.code)))
    const multi = imported.find((goods) => goods.name.startsWith('示例商品-多单位'))
    assert.deepEqual(multi.unit_list.map((unit) => [unit.unit, unit.scale]), [['瓶', 1], ['箱', 12]])
  })

  it('exports an xlsx that reads back with the same goods', async () => {
    const { page, baseUrl } = stage
    await openGoodsList(page, baseUrl)
    await page.getByRole('button', { name: '导数据' }).click()
    await page.locator('.arco-dropdown-option').filter({ hasText: '导出全部商品' }).click()
    const dialog = page.locator('.arco-modal').filter({ hasText: '即将导出商品数据，请确认是否继续？' })
    const download = page.waitForEvent('download')
    await dialog.getByRole('button', { name: '立即导出' }).click()
    const file = join(folder, 'export.xlsx')
    await (await download).saveAs(file)
    await expectMessage(page, '导出成功！')

    const book = XLSX.read(await readFile(file))
    const rows = XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { range: 1 })
    const exported = rows.filter((row) => row['商品名称']).map((row) => `${row['商品编号']} ${row['商品名称']}`)
    const stored = (await findGoods(page, '')).map((goods) => `${goods.code} ${goods.name}`)
    assert.deepEqual(exported.sort(), stored.sort())
    assert.ok(exported.length >= 5)
  })

  it('keeps the brand order set by dragging after a reload', async () => {
    const { page, baseUrl } = stage
    for (const name of ['甲牌', '乙牌', '丙牌']) {
      await callAction(page, 'goods/brand/saveBrand', { id: '', data: { name, sort: 0, state: 1, remark: '' } })
    }
    await page.goto(`${baseUrl}/index.html#/goods/brand/index`)
    const names = () => page.locator('.sorted-name-list .arco-table-body .arco-table-tr').allTextContents()
    const order = async () => (await names()).map((text) => ['甲牌', '乙牌', '丙牌'].find((name) => text.includes(name))).filter(Boolean)
    await tableRow(page, '丙牌').waitFor()
    const before = await order()
    const last = before.at(-1)
    const handle = (name) => tableRow(page, name).locator('.arco-table-drag-handle')
    await handle(last).dragTo(tableRow(page, before[0]))
    await expectMessage(page, '排序成功')
    const moved = [last, ...before.slice(0, -1)]
    assert.deepEqual(await order(), moved)

    await page.reload()
    await tableRow(page, last).waitFor()
    assert.deepEqual(await order(), moved)
    const brands = rowsOf(await callAction(page, 'goods/brand/listBrand', {}))
    const sorts = Object.fromEntries(brands.map((brand) => [brand.name, brand.sort]))
    const kept = moved.map((name) => sorts[name])
    assert.deepEqual(kept, [...kept].sort((a, b) => a - b))
    assert.ok(kept[0] >= 10)
  })
})
