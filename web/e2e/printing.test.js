import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { promisify } from 'node:util'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { REPO } from './support/cloud.js'
import { startFakeCainiao } from './support/fakeCainiao.js'
import { startFakePrintService } from './support/fakePrintService.js'
import { expectMessage, pickOption, signIn } from './support/pages.js'
import { GOODS, pdfInfo, seedSalesOrders } from './support/printSeeds.js'
import { setUpStage } from './support/stage.js'

const run = promisify(execFile)
const ARTIFACTS = join(REPO, 'web/e2e/artifacts')
const DEMO = { username: 'demo', password: 'vendalo2026' }
const CUSTOMER = 'E2E打印客户'
const PRINTER = 'E2E中转打印'

// An approved advance receipt of 1,234.50 yuan (fen on the wire).
async function seedReceipt(page, customerId) {
  const data = { biz_type: 1, biz_id: customerId, settle_type: 30, orders_date: Date.now(), orders_list: [], actual_money: 123450, discount_money: 0, account_id: '10', remark: '预收货款' }
  const made = await callAction(page, 'finance/receipt/createOrders', { ordersId: '', data })
  const id = typeof made?.data === 'string' ? made.data : made?.data?._id
  assert.ok(id, `receipt saved: ${JSON.stringify(made)}`)
  assert.ok(!(await callAction(page, 'finance/receipt/approvedOrders', { ordersId: id }))?.code)
  return (await callAction(page, 'finance/receipt/getOrders', { ordersId: id })).data
}

const dialog = (page) => page.locator('.qz-hi-print')
const papers = (page) => dialog(page).locator('.hiprint-printPaper')

async function openReceiptPreview(page, baseUrl, receipt) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/finance/receipt/detail/${receipt._id}`)
  await page.locator('.settle-detail').getByRole('button', { name: '打印' }).click()
  await papers(page).first().waitFor()
}

async function closePreview(page) {
  await dialog(page).locator('.arco-modal-close-btn').click()
  await dialog(page).waitFor({ state: 'detached' })
}

describe('printing a receipt: preview, PDF, the local print service', () => {
  let receipt
  let second
  let service
  let component
  let folder
  const stage = setUpStage(async ({ page, baseUrl }) => {
    // Time runs as usual; a test may move it on past a time-out.
    await page.clock.install()
    await page.setViewportSize({ width: 1280, height: 800 })
    await signIn(page, baseUrl, DEMO.username, DEMO.password)
  })
  before(async () => {
    const customerId = (await callAction(stage.page, 'store/index/saveStore', { storeId: '', data: { name: CUSTOMER, state: 1 } }))?.data?._id
    assert.ok(customerId, 'seeded customer')
    receipt = await seedReceipt(stage.page, customerId)
    second = await seedReceipt(stage.page, customerId)
    service = await startFakePrintService()
    component = await startFakeCainiao()
    folder = await mkdtemp(join(tmpdir(), 'vendalo-e2e-print-'))
  })
  after(async () => {
    await service?.stop()
    await component?.stop()
    await rm(folder, { recursive: true, force: true })
  })

  it('previews the voucher with the built-in receipt paper and exports a landscape 241×140 mm PDF', async () => {
    const { page, baseUrl } = stage
    await openReceiptPreview(page, baseUrl, receipt)
    const paper = papers(page).first()
    for (const text of ['收 款 收 据', receipt.orders_no, CUSTOMER, '预收款', '壹仟贰佰叁拾肆元伍角', '1234.50', '演示公司']) {
      await paper.getByText(text).first().waitFor()
    }
    await screenshot(page, 'print-receipt-preview')

    const [download] = await Promise.all([page.waitForEvent('download'), exportAs(page, '导出PDF文档')])
    assert.match(download.suggestedFilename(), /^\d{13}\.pdf$/)
    const file = join(folder, 'receipt.pdf')
    await download.saveAs(file)
    // 241 × 140 mm in points, wider than high.
    const info = await pdfInfo(file)
    assert.equal(info.pages, 1)
    assert.ok(Math.abs(info.width - 683.15) < 1 && Math.abs(info.height - 396.85) < 1, JSON.stringify(info))
    // Kept beside the screenshots, to look at the page the PDF holds.
    await mkdir(ARTIFACTS, { recursive: true })
    await run('pdftoppm', ['-png', '-r', '60', '-singlefile', file, join(ARTIFACTS, 'print-receipt-pdf')])
    await closePreview(page)
  })

  it('adds a relay printer that survives a reload, and prints on it through the print service', async () => {
    const { page, baseUrl } = stage
    await addPrinter(page, baseUrl, { name: PRINTER, fields: { 服务地址: service.url, 设备编号: 'A1' } })
    await page.reload()
    const row = page.locator('.arco-table-tr').filter({ hasText: PRINTER })
    await row.getByText('电脑中转').waitFor()
    await row.getByText(service.url).waitFor()
    await screenshot(page, 'print-printer-settings')

    await openReceiptPreview(page, baseUrl, receipt)
    await choosePrinter(page, PRINTER)
    const device = dialog(page).locator('.qz-printer-selecter__device')
    await device.getByText('Fake-2').waitFor()
    const secret = await page.evaluate(() => localStorage.getItem('print_service_token'))
    assert.ok(service.log.tokens.includes(`${secret}-A1`), JSON.stringify(service.log.tokens))

    await dialog(page).getByRole('button', { name: '打印', exact: true }).click()
    await expectMessage(page, '打印成功')
    const [job] = await service.jobsReceived(1)
    assert.equal(job.printer, 'Fake-2')
    assert.match(job.title, /^\d{13}\.pdf$/)
    assert.deepEqual(job.pageSize, { width: 241000, height: 140000 })
    assert.ok(job.html.includes(receipt.orders_no) && job.html.includes('hiprint-printPaper'))

    service.answerWith({ error: '缺纸' })
    await dialog(page).getByRole('button', { name: '打印', exact: true }).click()
    await expectMessage(page, '打印失败, 缺纸')

    // A service that never answers: the job times out, and the next one still prints.
    service.answerWith('silent')
    await dialog(page).getByRole('button', { name: '打印', exact: true }).click()
    await service.jobsReceived(3)
    await page.clock.fastForward('00:31')
    await expectMessage(page, '执行任务超时')
    service.answerWith('success')
    await dialog(page).getByRole('button', { name: '打印', exact: true }).click()
    // The first job's 打印成功 may still be on screen: the fourth job is what shows this one printed.
    await service.jobsReceived(4)
    await expectMessage(page, '打印成功')
    assert.equal(service.log.jobs.length, 4)
    await closePreview(page)
  })

  it('prints on the courier print component: the PDF it fetches by its address, and its reports', async () => {
    const { page, baseUrl } = stage
    await addPrinter(page, baseUrl, { name: 'E2E菜鸟打印', type: '菜鸟打印', fields: { 服务地址: component.url } })
    await openReceiptPreview(page, baseUrl, receipt)
    await choosePrinter(page, 'E2E菜鸟打印')
    await dialog(page).locator('.qz-printer-selecter__device').getByText('Fake-2').waitFor()

    await dialog(page).getByRole('button', { name: '打印', exact: true }).click()
    await expectMessage(page, '打印任务已提交')
    await expectMessage(page, '打印完成')
    const [{ task }] = component.prints()
    assert.equal(task.printer, 'Fake-2')
    assert.equal(task.printType, 'dirctPrint')
    // Fetched without a token, by the signed address the upload answered.
    const [fetched] = component.log.fetched
    assert.ok(fetched.pdf && fetched.status === 200, JSON.stringify({ ...fetched, bytes: undefined }))
    assert.match(fetched.url, /\/file\/temp-print-file\/\d{6}\/\d{13}-[0-9a-z]{4}-[0-9a-f]{32}\.pdf\?expires=\d+&sig=[0-9a-f]{64}$/)
    await writeFile(join(folder, 'courier.pdf'), fetched.bytes)
    const info = await pdfInfo(join(folder, 'courier.pdf'))
    assert.deepEqual([info.pages, Math.round(info.width), Math.round(info.height)], [1, 683, 397])
    const unsigned = await fetch(fetched.url.split('?')[0])
    assert.equal(unsigned.status, 404)

    component.answerWith({ fail: '缺纸' })
    await dialog(page).getByRole('button', { name: '打印', exact: true }).click()
    await expectMessage(page, '打印失败, 缺纸')
    await closePreview(page)
  })

  it('binds a cloud printer by its printed code; a job on it is stored and listed', async () => {
    const { page, baseUrl } = stage
    const name = 'E2E云打印'
    await openAddPrinter(page, baseUrl, { name, type: '菜鸟云打印', fields: { 设备编码: 'IMEI-E2E' } })
    const form = page.locator('.arco-modal').filter({ hasText: '新增打印机' })
    await form.getByText('获取验证码').click()
    await expectMessage(page, '验证码已发送')
    const code = /IMEI-E2E prints verification code (\d{6})/.exec(stage.output)?.[1]
    assert.ok(code, 'the printer printed a code')
    await form.locator('.arco-form-item').filter({ hasText: '验证码' }).locator('input').fill(code)
    await form.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')
    await printerStored(page, name)

    await openReceiptPreview(page, baseUrl, receipt)
    await choosePrinter(page, name)
    await dialog(page).locator('.qz-printer-selecter__device').getByText('IMEI-E2E').waitFor()
    await dialog(page).getByRole('button', { name: '打印', exact: true }).click()
    // Handed to the printer's vendor, which reports nothing back: not claimed as printed.
    await expectMessage(page, '打印任务已提交')
    const printers = rowsOf(await callAction(page, 'system/printer/listPrinter', { state: 1 }))
    const printer = printers.find((row) => row.name === name)
    assert.ok(printer && !('deviceKey' in printer) && !('verifyCode' in printer), JSON.stringify(printer))
    const jobs = (await callAction(page, 'system/printer/getPrinterTasks', { printerId: printer._id })).data
    assert.equal(jobs.length, 1)
    assert.deepEqual([jobs[0].printType, jobs[0].documentCount, jobs[0].deviceId], ['imagePrint', 1, 'IMEI-E2E'])
    assert.match(jobs[0].taskId, /^job-[0-9a-f-]{36}$/)
    await closePreview(page)
  })

  it('prints two ticked receipts of the list as one file, or one file per receipt', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/finance/receipt/index`)
    for (const one of [receipt, second]) await page.locator('.arco-table-tr').filter({ hasText: one.orders_no }).locator('.arco-checkbox').click()
    await page.getByRole('button', { name: '打印' }).click()
    await page.waitForFunction(() => document.querySelectorAll('.qz-hi-print .hiprint-printPanel').length === 2)

    const files = []
    const both = new Promise((resolve) => page.on('download', (download) => files.push(download) === 2 && resolve()))
    await exportAs(page, '导出PDF文档(2张)')
    await both
    const names = files.map((download) => download.suggestedFilename())
    assert.match(names[0], /^\d{13}-1\.pdf$/)
    assert.equal(names[1], names[0].replace('-1.pdf', '-2.pdf'))
    await files[1].saveAs(join(folder, 'second.pdf'))
    assert.equal((await pdfInfo(join(folder, 'second.pdf'))).pages, 1)

    const [image] = await Promise.all([page.waitForEvent('download'), exportAs(page, '导出图片文件')])
    assert.match(image.suggestedFilename(), /^\d{13}\.png$/)
    const png = join(folder, 'both.png')
    await image.saveAs(png)
    // Both vouchers at twice their size: 241 mm is 911 px, 140 mm 529 px.
    const { stdout } = await run('identify', ['-format', '%w %h', png])
    const [width, height] = stdout.split(' ').map(Number)
    assert.ok(Math.abs(width - 2 * 911) < 10 && height > 2 * 2 * 520, stdout)
    await closePreview(page)
  })
})

// The printer settings page's add dialog, filled in; `type` is the shown name of the printer type.
async function openAddPrinter(page, baseUrl, { name, type, fields }) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/system/printer/index`)
  await page.getByRole('button', { name: '新增' }).click()
  const form = page.locator('.arco-modal').filter({ hasText: '新增打印机' })
  await form.locator('.arco-form-item').filter({ hasText: '打印机名' }).locator('input').fill(name)
  if (type) {
    await pickOption(page, form.locator('.arco-form-item').filter({ hasText: '所属类型' }).locator('.arco-select'), type)
  }
  for (const [label, value] of Object.entries(fields)) await form.locator('.arco-form-item').filter({ hasText: label }).locator('input').first().fill(value)
  return form
}

// The printer store (kept in local storage) has the saved printer, so a new page offers it.
const printerStored = (page, name) => page.waitForFunction((name) => localStorage.getItem('printer')?.includes(name), name)

async function addPrinter(page, baseUrl, printer) {
  const form = await openAddPrinter(page, baseUrl, printer)
  await form.getByRole('button', { name: '确定' }).click()
  await expectMessage(page, '保存成功')
  await printerStored(page, printer.name)
}

async function exportAs(page, entry) {
  await dialog(page).getByRole('button', { name: '导出' }).hover()
  await page.locator('.arco-dropdown-option').filter({ hasText: entry }).first().click()
}

async function choosePrinter(page, name) {
  const picker = dialog(page).locator('.qz-printer-selecter__printer')
  await picker.click()
  await page.locator('.arco-select-option:visible').filter({ hasText: name }).first().click()
  await picker.getByText(name).waitFor()
}

async function openSalesPreview(page, baseUrl, order) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersDetail/${order._id}`)
  await page.locator('.orders-detail__header').getByRole('button', { name: '打印' }).click()
  await papers(page).first().waitFor()
}

async function exportPdf(page, file) {
  const [download] = await Promise.all([page.waitForEvent('download'), exportAs(page, '导出PDF文档')])
  await download.saveAs(file)
  return pdfInfo(file)
}

describe('printing a sales order: papers, pages and PDF', () => {
  let small
  let large
  let folder
  const stage = setUpStage(async ({ page, baseUrl }) => {
    await page.setViewportSize({ width: 1280, height: 800 })
    await signIn(page, baseUrl, DEMO.username, DEMO.password)
  })
  before(async () => {
    ;[small, large] = await seedSalesOrders(stage.page, CUSTOMER, [3, 120])
    folder = await mkdtemp(join(tmpdir(), 'vendalo-e2e-print-'))
  })
  after(() => rm(folder, { recursive: true, force: true }))

  it('prints a 3-line order on A4 portrait, and on 241x140mm landscape', async () => {
    const { page, baseUrl } = stage
    await openSalesPreview(page, baseUrl, small)
    const paper = papers(page).first()
    // 2 × (12.34 + 25.00 + 9.99) = 94.66
    for (const text of ['演示公司', '(销售单)', small.orders_no, CUSTOMER, ...GOODS.map((item) => item.name), '(金额大写) 玖拾肆元陆角陆分', '(小写)  94.66']) {
      await paper.getByText(text, { exact: false }).first().waitFor()
    }
    await screenshot(page, 'print-sales-preview')
    const a4 = await exportPdf(page, join(folder, 'a4.pdf'))
    assert.deepEqual([a4.pages, Math.round(a4.width), Math.round(a4.height)], [1, 595, 842])
    await page.locator('.temp-box li').filter({ hasText: '241x140mm' }).click()
    await papers(page).first().locator('.hiprint-printElement-table').waitFor()
    const landscape = await exportPdf(page, join(folder, 'd241x140mm.pdf'))
    assert.deepEqual([Math.round(landscape.width), Math.round(landscape.height)], [683, 397])
    await closePreview(page)
  })

  it('spreads a 120-line order over pages numbered on from one to the last, the total on the last', async () => {
    const { page, baseUrl } = stage
    // The last paper chosen for sales is remembered: back to A4.
    await openSalesPreview(page, baseUrl, large)
    await page.locator('.temp-box li').filter({ hasText: 'A4(标准)' }).click()
    await page.waitForFunction(() => document.querySelectorAll('.qz-hi-print .hiprint-printPaper').length >= 3)
    const count = await papers(page).count()
    for (let i = 0; i < count; i++) await papers(page).nth(i).getByText(`第${i + 1}页/共${count}页`).waitFor()
    await papers(page).last().getByText('(金额大写)').waitFor()
    assert.equal(await papers(page).first().getByText('(金额大写)').count(), 0)
    const pdf = await exportPdf(page, join(folder, 'large.pdf'))
    assert.equal(pdf.pages, count)
    await closePreview(page)
  })
})
