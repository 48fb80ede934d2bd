import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { stores } from './support/cloud.js'
import { expectMessage, signIn } from './support/pages.js'
import { darkRows, pdfInfo, seedSalesOrders } from './support/printSeeds.js'
import { setUpStage } from './support/stage.js'
import { hostileTemplate, RULE_CASES } from './support/templateFields.js'
import { getTemplate } from '../src/utils/print/templates.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const CUSTOMER = 'E2E模板客户'
const ADDED_TEXT = 'E2E附加文字'
const LEGIBLE = 'E2E可读文字'

const designer = (page) => page.locator('.QzHiPrintDesign')
const preview = (page) => page.locator('.qz-hi-print')

async function openTemplates(page, baseUrl) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/extends/printTpl/templates`)
  await page.locator('.print-templates').waitFor()
}

// Drags a palette entry onto the designer's paper, `at` pixels from its top left corner.
async function dragOnPaper(page, title, at) {
  const source = await designer(page).locator('.design-view__item', { hasText: new RegExp(`^${title}$`) }).boundingBox()
  const paper = await designer(page).locator('.design-view__paper .hiprint-printPaper').first().boundingBox()
  await page.mouse.move(source.x + source.width / 2, source.y + source.height / 2)
  await page.mouse.down()
  for (let step = 1; step <= 10; step++) {
    await page.mouse.move(source.x + ((paper.x + at.x - source.x) * step) / 10, source.y + ((paper.y + at.y - source.y) * step) / 10)
  }
  await page.mouse.up()
}

// Drops a text on the paper and fills its settings (标题, 字段名 …), each confirmed by Enter.
async function addText(page, at, settings) {
  await dragOnPaper(page, '文本', at)
  await designer(page).locator('.design-view__paper .hiprint-printElement-text').last().click()
  for (const [label, value] of Object.entries(settings)) {
    const input = designer(page).locator('#template-setting .hiprint-option-item').filter({ hasText: label }).locator('input, textarea').first()
    await input.fill(value)
    await input.press('Enter')
  }
  await designer(page).locator('.design-view__paper').getByText(settings.标题).waitFor()
}

const dialogTitled = (page, title) => page.locator('.arco-modal').filter({ has: page.locator('.arco-modal-title', { hasText: new RegExp(`^${title}$`) }) })
const formInput = (root, label) => root.locator('.arco-form-item').filter({ hasText: label }).locator('input').first()

// 保存, named `name`; `field` (optional) is a setting field added through 新增模板属性 first.
async function confirmSave(page, name, field) {
  await designer(page).getByRole('button', { name: '保存', exact: true }).click()
  const modal = page.locator('.arco-modal').filter({ hasText: '保存模板' })
  await formInput(modal, '模板名称').fill(name)
  if (field) {
    await modal.getByRole('button', { name: '新增模板属性' }).click()
    const fieldModal = dialogTitled(page, '属性设置')
    await formInput(fieldModal, '属性名称').fill(field.label)
    await formInput(fieldModal, '属性字段').fill(field.name)
    await fieldModal.getByRole('button', { name: '确定' }).click()
    await fieldModal.waitFor({ state: 'hidden' })
    await modal.getByText(field.name).waitFor()
  }
  await modal.getByRole('button', { name: '确定' }).click()
  await expectMessage(page, '保存成功')
  await modal.waitFor({ state: 'hidden' })
}

const companyTemplates = async (page) => rowsOf(await callAction(page, 'system/printer/listTemplate', {}))

const isAdded = (element) => element.options?.title?.trim() === ADDED_TEXT

const NOTE = 'E2E表上注'
const FORGOTTEN = '模板无法显示，已改用默认模板'
// The two numbers a text's box is computed from, given as text, made its box NaN: a goods table
// starting beside it then paginated without end.
const BOX_FIELDS = ['transform', 'height']

// The A4 paper's template with a text holding `value` as `field`, its box overlapping the top of the
// goods table, so the table's pagination starts from where the text's box ends.
function besideTheTable(field, value) {
  const { data } = getTemplate('a4')
  const elements = data.panels[0].printElements
  const { options: table } = elements.find((element) => element.printElementType.type === 'table')
  elements.push({ options: { left: table.left, top: table.top - 6, width: 100, height: 12, title: NOTE, [field]: value }, printElementType: { title: '文本', type: 'text' } })
  return data
}

// Fails when the page does not answer within five seconds (a layout that never ends holds it).
async function expectAnswering(page) {
  const answered = await Promise.race([page.evaluate(() => true), new Promise((resolve) => setTimeout(() => resolve(false), 5000))])
  assert.ok(answered, 'the page answers')
}

const rememberedSales = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('printer') ?? '{}').useTemplates?.sales ?? null)

async function openSalesPreview(page, baseUrl, order) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersDetail/${order._id}`)
  await page.locator('.orders-detail__header').getByRole('button', { name: '打印' }).click()
}

for (const store of stores()) {
  describe(`print templates: the designer, saving, previewing, and stored templates as data (${store})`, () => {
    let order
    let folder
    const stage = setUpStage(
      async ({ page, baseUrl }) => {
        await page.setViewportSize({ width: 1280, height: 800 })
        await signIn(page, baseUrl, DEMO.username, DEMO.password)
      },
      {},
      { store },
    )
    before(async () => {
      ;[order] = await seedSalesOrders(stage.page, CUSTOMER, [3])
      folder = await mkdtemp(join(tmpdir(), 'vendalo-e2e-tpl-'))
    })
    after(() => rm(folder, { recursive: true, force: true }))

    it('makes a template from A4 with one added text, saves it once however often 保存 is pressed, previews and exports a sales order with it', async () => {
      const { page, baseUrl } = stage
      await openTemplates(page, baseUrl)
      await page.getByRole('button', { name: '新增模板' }).hover()
      await page.locator('.arco-dropdown-option').filter({ hasText: 'A4(标准) - 销售单, 销退单, 采购单, 购退单' }).click()
      await designer(page).locator('.design-view__paper .hiprint-printPaper').first().waitFor()
      await designer(page).getByText('可选元素').waitFor()
      await designer(page).getByText('属性设置').waitFor()

      await addText(page, { x: 60, y: 520 }, { 标题: ADDED_TEXT })
      await screenshot(page, 'print-template-designer')

      await confirmSave(page, '测试模板')
      let stored = await companyTemplates(page)
      assert.equal(stored.length, 1)
      const [template] = stored
      assert.match(template._id, /^[0-9a-f]{24}$/)
      assert.deepEqual([template.name, template.orders_type], ['测试模板', ['sales', 'sales-refund']])
      assert.ok(JSON.stringify(template.data).includes(ADDED_TEXT))
      // The second save updates the same record.
      await confirmSave(page, '测试模板二')
      stored = await companyTemplates(page)
      assert.deepEqual(
        stored.map((row) => [row._id, row.name]),
        [[template._id, '测试模板二']],
      )

      await designer(page).getByRole('button', { name: '预览', exact: true }).click()
      const ask = page.locator('.arco-modal').filter({ hasText: '模板预览' })
      await ask.locator('textarea').fill(' , ')
      await ask.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '请选择要预览的单据')
      await ask.locator('textarea').fill(order._id)
      await ask.getByRole('button', { name: '确定' }).click()
      const paper = preview(page).locator('.hiprint-printPaper').first()
      await paper.getByText(ADDED_TEXT).waitFor()
      await paper.getByText(order.orders_no).waitFor()
      await paper.getByText('(销售单)').waitFor()
      const [download] = await Promise.all([page.waitForEvent('download'), exportPdf(page)])
      await download.saveAs(join(folder, 'designed.pdf'))
      const pdf = await pdfInfo(join(folder, 'designed.pdf'))
      assert.deepEqual([pdf.pages, Math.round(pdf.width), Math.round(pdf.height)], [1, 595, 842])
      await preview(page).locator('.arco-modal-close-btn').click()
      await preview(page).waitFor({ state: 'detached' })

      await designer(page).getByRole('button', { name: '关闭', exact: true }).click()
      const row = page.locator('.arco-table-tr').filter({ hasText: '测试模板二' })
      await row.getByText(template._id).waitFor()
      await screenshot(page, 'print-template-list')
    })

    it('offers the saved template in the sales preview, and its PDF prints the added text over the A4 it was made from', async () => {
      const { page, baseUrl } = stage
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersDetail/${order._id}`)
      await page.locator('.orders-detail__header').getByRole('button', { name: '打印' }).click()
      await preview(page).locator('.temp-box li').filter({ hasText: '测试模板二' }).click()
      await preview(page).locator('.hiprint-printPaper').first().getByText(ADDED_TEXT).waitFor()

      // The designed template's PDF holds page pictures, no text layer: against the same order
      // on the A4 paper it was made from, it has ink in one more line of the added text's height,
      // down the strip where the text was placed (the goods table above pushes it down).
      await preview(page).locator('.temp-box li').filter({ hasText: 'A4(标准)' }).click()
      await preview(page).locator('.hiprint-printPaper').first().getByText(ADDED_TEXT).waitFor({ state: 'detached' })
      const [download] = await Promise.all([page.waitForEvent('download'), exportPdf(page)])
      await download.saveAs(join(folder, 'plain.pdf'))
      const [{ options: added }] = (await companyTemplates(page)).flatMap((template) => template.data.panels[0].printElements.filter(isAdded))
      const strip = { left: added.left, width: added.width }
      const [designed, plain] = await Promise.all([darkRows(join(folder, 'designed.pdf'), strip), darkRows(join(folder, 'plain.pdf'), strip)])
      const extra = designed.flatMap((dark, row) => (dark > 0 && plain[row] === 0 ? [row] : []))
      assert.ok(extra.length >= added.height / 2 && extra.at(-1) - extra[0] <= 2 * added.height, JSON.stringify(extra))
      await preview(page).locator('.arco-modal-close-btn').click()
    })

    it("takes a setting field of the template's own: added when saving, given a value in the preview's 设置, printed and kept", async () => {
      const { page, baseUrl } = stage
      await openTemplates(page, baseUrl)
      await page.locator('.arco-table-tr').filter({ hasText: '测试模板二' }).getByText('编辑').click()
      await designer(page).locator('.design-view__paper').getByText(ADDED_TEXT).waitFor()
      await addText(page, { x: 60, y: 600 }, { 标题: '门店', 字段名: 'options.shop_no' })
      await confirmSave(page, '测试模板二', { label: '门店编号', name: 'shop_no' })
      await designer(page).getByRole('button', { name: '关闭', exact: true }).click()

      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersDetail/${order._id}`)
      await page.locator('.orders-detail__header').getByRole('button', { name: '打印' }).click()
      const entry = preview(page).locator('.temp-box li').filter({ hasText: '测试模板二' })
      await entry.click()
      await entry.getByRole('button', { name: '设置' }).click()
      const settings = dialogTitled(page, '模板设置')
      await formInput(settings, '门店编号').fill('MD-A01')
      await settings.getByRole('button', { name: '确定' }).click()
      await preview(page).locator('.hiprint-printPaper').first().getByText('MD-A01').waitFor()
      await preview(page).locator('.arco-modal-close-btn').click()

      const [stored] = await companyTemplates(page)
      assert.deepEqual(
        [stored.options.enable, stored.options.views.map((view) => view.name), stored.options.data],
        [true, ['shop_no'], { shop_no: 'MD-A01' }],
      )
    })

    it('renders a stored template holding script in every field the library runs or writes as HTML: nothing of it runs, in the preview or the designer', async () => {
      const { page, baseUrl } = stage
      // Every assignment to window.hacked is kept, so a failure names all that ran.
      await page.addInitScript(() => {
        const ran = []
        Object.defineProperty(window, 'hacked', { get: () => (ran.length ? ran : undefined), set: (tag) => ran.push(tag) })
      })
      // The pictures the hostile values name ("x"), or their styles fetch.
      const fetched = []
      const watch = (request) => /\/x$|example\.invalid/.test(request.url()) && fetched.push(request.url())
      page.on('request', watch)
      // Stored before the checks, or brought in from elsewhere: straight into the database.
      await stage.insertRow('print_template', {
        company_id: await page.evaluate(() => localStorage.getItem('uni_company_id')),
        _id: 'aaaaaaaaaaaaaaaaaaaaaaaa',
        name: '恶意模板',
        orders_type: JSON.stringify(['sales']),
        size_type: 'a4',
        doc: JSON.stringify({ data: hostileTemplate(LEGIBLE), options: { enable: false } }),
        create_time: Date.now(),
        update_time: Date.now(),
      })
      // Every picture has loaded or failed, so an error handler would have run.
      const settled = () => page.waitForFunction(() => [...document.images].every((img) => img.complete))

      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersDetail/${order._id}`)
      await page.locator('.orders-detail__header').getByRole('button', { name: '打印' }).click()
      await preview(page).locator('.temp-box').getByRole('button', { name: '刷新' }).click()
      await preview(page).locator('.temp-box li').filter({ hasText: '恶意模板' }).click()
      await preview(page).locator('.hiprint-printPaper').first().getByText(LEGIBLE).waitFor()
      await settled()
      assert.deepEqual([await page.evaluate(() => window.hacked), fetched], [undefined, []])
      await preview(page).locator('.arco-modal-close-btn').click()

      // The designer writes more into HTML as each element's settings open.
      await openTemplates(page, baseUrl)
      await page.locator('.arco-table-tr').filter({ hasText: '恶意模板' }).getByText('编辑').click()
      const paper = designer(page).locator('.design-view__paper')
      await paper.getByText(LEGIBLE).waitFor()
      // Every element, table header cell and the page number pressed in turn, each opening its settings.
      await paper.evaluate((root) => {
        for (const node of root.querySelectorAll('.hiprint-printElement, .hiprint-printElement-table thead td, .hiprint-paperNumber')) {
          const { x, y } = node.getBoundingClientRect()
          for (const type of ['mousedown', 'mouseup', 'click']) node.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x + 3, clientY: y + 3 }))
        }
      })
      await designer(page).locator('#template-setting .hiprint-option-item').first().waitFor()
      await settled()
      assert.deepEqual([await page.evaluate(() => window.hacked), fetched], [undefined, []])
      page.off('request', watch)
      await designer(page).getByRole('button', { name: '关闭', exact: true }).click()
    })

    it('refuses to store a box number that is not a number within its range, and of templates stored before, prints each or says it cannot, forgetting it, the page answering', async () => {
      const { page, baseUrl } = stage
      const values = [...RULE_CASES.number.refused, ...RULE_CASES.number.allowed]
      const form = (data) => ({ name: '数值模板', orders_type: ['sales'], state: 1, type: 'standard', size_type: 'a4', data, options: { enable: false } })
      for (const field of BOX_FIELDS) {
        for (const value of RULE_CASES.number.refused) {
          const answer = await callAction(page, 'system/printer/saveTemplate', { id: '', data: form(besideTheTable(field, value)) })
          assert.equal(answer?.code, 'invalid-param', `${field} = ${JSON.stringify(value)}`)
        }
      }
      assert.ok(!(await companyTemplates(page)).some((template) => template.name === '数值模板'))

      // As an older back end stored them: straight into the database.
      const companyId = await page.evaluate(() => localStorage.getItem('uni_company_id'))
      const stored = BOX_FIELDS.flatMap((field, f) => values.map((value, n) => ({ field, value, name: `${field}${n}`, _id: `${f + 1}`.padStart(12, '0') + `${n}`.padStart(12, '0') })))
      for (const { field, value, name, _id } of stored) {
        const doc = JSON.stringify({ data: besideTheTable(field, value), options: { enable: false } })
        await stage.insertRow('print_template', { company_id: companyId, _id, name, orders_type: JSON.stringify(['sales']), size_type: 'a4', doc, create_time: Date.now(), update_time: Date.now() })
      }
      await openSalesPreview(page, baseUrl, order)
      await preview(page).locator('.temp-box').getByRole('button', { name: '刷新' }).click()
      const entry = (name) => preview(page).locator('.temp-box li').filter({ has: page.locator('.temp-box__name', { hasText: new RegExp(`^${name}$`) }) })
      const paper = preview(page).locator('.hiprint-printPaper').first()
      const active = (name) => entry(name).and(page.locator('.active'))
      for (const { field, value, name } of stored) {
        const what = `${field} = ${JSON.stringify(value)}`
        // From another paper, so that each pick's outcome is its own.
        await entry('241x140mm').click()
        await active('241x140mm').waitFor()
        await entry(name).click()
        if (RULE_CASES.number.refused.includes(value)) {
          // Forgotten with a message; the sale prints on its A4 paper instead.
          const at = besideTheTable(field, value).panels[0].printElements.length - 1
          await expectMessage(page, `${FORGOTTEN}: 模板的位置或尺寸不是有效数值: panels.0.printElements.${at}.options.${field}`)
          await active('A4\\(标准\\)').waitFor()
          await paper.getByText(NOTE).waitFor({ state: 'detached' })
          assert.equal(await rememberedSales(page), null, what)
        } else {
          await active(name).waitFor()
          await paper.getByText(NOTE).waitFor({ state: 'attached' })
          assert.equal((await rememberedSales(page))?.name, name, what)
        }
        await paper.getByText(order.orders_no).waitFor()
        await expectAnswering(page)
      }
      await preview(page).locator('.arco-modal-close-btn').click()
    })

    it('forgets a remembered template that cannot be laid out, says so, and previews the sale on its paper', async () => {
      const { page, baseUrl } = stage
      const remembered = { _id: 'dddddddddddddddddddddddd', name: '旧模板', type: 'standard', size_type: 'a4', orders_type: ['sales'], state: 1, data: besideTheTable('transform', 'x'), options: { enable: false } }
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/home`)
      await page.evaluate((template) => {
        const kept = JSON.parse(localStorage.getItem('printer') ?? '{}')
        localStorage.setItem('printer', JSON.stringify({ ...kept, useTemplates: { sales: template } }))
      }, remembered)

      await openSalesPreview(page, baseUrl, order)
      await expectMessage(page, FORGOTTEN)
      const paper = preview(page).locator('.hiprint-printPaper').first()
      await paper.getByText(order.orders_no).waitFor()
      await expectAnswering(page)
      assert.equal(await rememberedSales(page), null)
      await screenshot(page, 'print-template-forgotten')
      await preview(page).locator('.arco-modal-close-btn').click()
      await preview(page).waitFor({ state: 'detached' })

      // The next preview opens on the paper at once.
      await openSalesPreview(page, baseUrl, order)
      await preview(page).locator('.hiprint-printPaper').first().getByText(order.orders_no).waitFor()
      await expectAnswering(page)
      await preview(page).locator('.arco-modal-close-btn').click()
    })

    it('lists the template library with its filters', async () => {
      const { page, baseUrl } = stage
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/extends/printTpl/library`)
      await page.getByText('模板仓库').first().waitFor()
      await page.getByRole('button', { name: '标 准' }).click()
      await page.getByRole('button', { name: '241x140mm' }).waitFor()
      await page.getByRole('button', { name: '小 票' }).click()
      await page.getByRole('button', { name: '58mm' }).waitFor()
      await screenshot(page, 'print-template-library')
    })
  })
}

async function exportPdf(page) {
  await preview(page).getByRole('button', { name: '导出' }).hover()
  await page.locator('.arco-dropdown-option').filter({ hasText: '导出PDF文档' }).first().click()
}
