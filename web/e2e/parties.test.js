import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import * as XLSX from 'xlsx'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { REPO } from './support/cloud.js'
import { chooseFromHoverMenu, expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const TEMPLATE = join(REPO, 'web/public/static/excel/store-template.xlsx')
// A one-pixel PNG.
const PICTURE = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)

const tableRow = (page, text) => page.locator('.arco-table-tr').filter({ hasText: text })
const formItem = (scope, label) =>
  scope.locator('.arco-form-item').filter({ has: scope.page().locator('.arco-form-item-label', { hasText: label }) })
const dialog = (page, title) => page.locator('.arco-modal').filter({ has: page.locator('.arco-modal-title', { hasText: title }) })

async function customers(page, query) {
  return callAction(page, 'store/index/listStore', { pageNo: 1, pageSize: 200, ...query })
}

async function openCustomers(page, baseUrl, keyword) {
  await page.goto(`${baseUrl}/index.html#/store/index`)
  const search = page.getByPlaceholder('名称/联系人/电话/备注')
  await search.fill(keyword)
  await search.press('Enter')
}

// Opens a row's "更多" menu and picks an entry.
async function rowMenu(page, row, entry) {
  await chooseFromHoverMenu(page, row.getByText('更多'), entry)
}

describe('customers, groups and accounts', () => {
  let folder
  const stage = setUpStage(({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password))
  before(async () => {
    folder = await mkdtemp(join(tmpdir(), 'vendalo-e2e-parties-'))
  })
  after(() => rm(folder, { recursive: true, force: true }))

  it('tags three customers in a batch, counts them in the side tree and filters by the tag', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/store/index`)
    await callAction(page, 'system/tag/saveTag', { tagId: '', data: { name: 'E2E常客', type: 'store', state: 1 } })
    for (const name of ['E2E批量甲', 'E2E批量乙', 'E2E批量丙', 'E2E批量丁']) {
      await callAction(page, 'store/index/saveStore', { storeId: '', data: { name } })
    }

    await openCustomers(page, baseUrl, 'E2E批量')
    await tableRow(page, 'E2E批量丁').waitFor()
    await page.getByRole('button', { name: '批量标签' }).click()
    await expectMessage(page, '请先勾选客户')

    for (const name of ['E2E批量甲', 'E2E批量乙', 'E2E批量丙']) await tableRow(page, name).locator('.arco-checkbox').click()
    await page.getByRole('button', { name: '批量标签' }).click()
    const tags = dialog(page, '批量设置客户标签')
    await tags.locator('.arco-checkbox').filter({ hasText: 'E2E常客' }).click()
    await tags.getByRole('button', { name: '确定' }).click()

    const node = page.locator('.store-tree .arco-tree-node-title').filter({ hasText: 'E2E常客(3)' })
    await node.waitFor()
    await page.getByPlaceholder('名称/联系人/电话/备注').fill('')
    await node.click()
    await page.locator('.arco-pagination-total').filter({ hasText: '共 3 条' }).waitFor()
    const shown = await tableRow(page, 'E2E批量').allInnerTexts()
    assert.deepEqual(shown.map((text) => text.match(/E2E批量./)[0]).sort(), ['E2E批量丙', 'E2E批量乙', 'E2E批量甲'])
    await screenshot(page, 'customers-tagged')
  })

  it('fills a new customer from pasted text, saves a credit limit of 1.50 and shows it on the detail page', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/store/index`)
    await page.getByRole('button', { name: '新增客户' }).click()
    const form = dialog(page, '新建客户')
    const pasted = formItem(form, '智能解析').locator('textarea')
    await pasted.fill('张三 13800138000 安徽省合肥市蜀山区某路1号')
    await pasted.blur()
    await page.waitForFunction(() => document.querySelector('.arco-modal textarea')?.value === '')
    assert.equal(await formItem(form, '联 系 人').locator('input').inputValue(), '张三')
    assert.equal(await formItem(form, '客户电话').locator('input').inputValue(), '13800138000')
    assert.equal(await formItem(form, '地 址').locator('input').inputValue(), '安徽省 合肥市 蜀山区 某路1号')
    await formItem(form, '客户名称').locator('input').fill('E2E额度客户')
    await formItem(form, '信用额度').locator('input').fill('1.5')
    await formItem(form, '客户电话').locator('input').fill('13800138000')
    await form.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')

    const [saved] = rowsOf(await customers(page, { keyword: 'E2E额度客户' }))
    assert.equal(saved.max_debt_amount, 150)
    assert.deepEqual([saved.contact, saved.regions, saved.regioncode], ['张三', ['安徽省', '合肥市', '蜀山区', '某路1号'], '340104'])
    assert.match(saved.code, /^KH\d{6}$/)
    await page.goto(`${baseUrl}/index.html#/store/detail/${saved._id}`)
    const account = page.locator('.store-detail__account')
    await account.getByText('1.50').waitFor()
    assert.match(await account.innerText(), /当前欠款:\s*0\.00/)
  })

  it('imports 200 customers with nested groups and names the one bad row', async () => {
    const { page, baseUrl } = stage
    const book = XLSX.read(await readFile(TEMPLATE))
    const sheet = book.Sheets[book.SheetNames[0]]
    const rows = []
    for (let i = 1; i <= 201; i += 1) {
      const bad = i === 101
      rows.push([`E2EIMP${String(i).padStart(3, '0')}`, `E2E导入客户${i}`, '王某', bad ? '12345' : '', '', '安徽\\合肥\\蜀山区', i % 2 ? '一级售价' : '', 1.5, '', '', '启用'])
    }
    XLSX.utils.sheet_add_aoa(sheet, rows, { origin: 'A3' })
    const file = join(folder, 'customers.xlsx')
    await writeFile(file, XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }))

    await openCustomers(page, baseUrl, '')
    await page.getByRole('button', { name: '导数据' }).click()
    await page.locator('.arco-dropdown-option').filter({ hasText: '导入客户数据' }).click()
    const wizard = dialog(page, '导入数据')
    await wizard.locator('input[type=file]').setInputFiles(file)
    // Row 3 is the first data row, so the 101st customer sits on row 103.
    const outcome = wizard.locator('.arco-alert-error').filter({ hasText: '第103行' })
    await outcome.waitFor({ timeout: 30000 })
    assert.match(await outcome.innerText(), /已导入200条客户数据/)
    await screenshot(page, 'customers-import')
    await wizard.getByRole('button', { name: '取消' }).click()

    const imported = await customers(page, { keyword: 'e2eimp', pageSize: 1 })
    assert.equal(imported.data.total, 200)
    const [first] = rowsOf(await customers(page, { keyword: 'E2EIMP001' }))
    assert.deepEqual(first.cate_names, ['安徽', '合肥', '蜀山区'])
    assert.equal(first.sale_grade, 1)
    assert.equal(first.max_debt_amount, 150)
    const groups = (await callAction(page, 'system/category/listCategory', { type: 'store', tree: true })).data
    const anhui = groups.filter((group) => group.name === '安徽')
    assert.equal(anhui.length, 1)
    assert.deepEqual(anhui[0].children.map((city) => [city.name, city.children.map((district) => district.name)]), [['合肥', ['蜀山区']]])

    // The group page shows the nested groups expanded.
    await page.goto(`${baseUrl}/index.html#/store/category/index`)
    await tableRow(page, '蜀山区').waitFor()
  })

  it('keeps the pictures chosen in the supplier dialog with the supplier', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/supplier/index`)
    await page.getByRole('button', { name: '新增供应商' }).click()
    const form = dialog(page, '新建供应商')
    await formItem(form, '商户名称').locator('input').fill('E2E供应商')
    await form.locator('.arco-upload input[type=file]').setInputFiles({ name: 'shop.png', mimeType: 'image/png', buffer: PICTURE })
    await form.locator('.arco-upload-list-picture img').waitFor()
    await form.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')
    await tableRow(page, 'E2E供应商').waitFor()

    const [supplier] = rowsOf(await callAction(page, 'supplierv2/index/listSupplier', { keyword: 'E2E供应商' }))
    assert.match(supplier.code, /^GY\d{6}$/)
    assert.equal(supplier.imgs.length, 1)
    assert.match(supplier.imgs[0], /\/file\/cloud-file\/[^/]+\/supplier\/.+\.png$/)
    assert.equal((await fetch(supplier.imgs[0])).status, 200)
  })

  it('opens an account at 1000 and corrects it to 1200, keeping a record of 200', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/finance/account/index`)
    await tableRow(page, '微 信').waitFor()
    await page.getByRole('button', { name: '新增账户' }).click()
    const add = dialog(page, '新增账户')
    await formItem(add, '账户名称').locator('input').fill('E2E工商银行')
    await formItem(add, '期初余额').locator('input').fill('1000')
    await add.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')
    const row = tableRow(page, 'E2E工商银行')
    await row.getByText('1000.00').waitFor()

    await rowMenu(page, row, '余额调整')
    const adjust = dialog(page, '账户余额调整')
    assert.equal(Number(await formItem(adjust, '之前余额').locator('input').inputValue()), 1000)
    await formItem(adjust, '当前余额').locator('input').fill('1200')
    await formItem(adjust, '备注信息').locator('textarea').fill('盘点')
    await adjust.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')
    await row.getByText('1200.00').waitFor()
    await page.locator('.arco-table-tr-summary').getByText('1200.00').waitFor()

    await rowMenu(page, row, '余额调整')
    await adjust.locator('.adjust-modal__history .arco-table-tr').filter({ hasText: '200.00' }).filter({ hasText: '盘点' }).waitFor()
    await screenshot(page, 'account-correction')
    await adjust.getByRole('button', { name: '取消' }).click()

    const listed = rowsOf(await callAction(page, 'finance/account/listAccount', { showBalance: true }))
    assert.equal(listed.find((account) => account.name === 'E2E工商银行').balance, 120000)
  })
})
