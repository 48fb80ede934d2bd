import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { stores } from './support/cloud.js'
import { startFakeCainiao } from './support/fakeCainiao.js'
import { chooseFromHoverMenu, expectMessage, pickOption, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const CUSTOMER = { name: 'E2E发货客户', contact: '王五', telephone: '13800000005', regions: ['广东省', '广州市', '天河区'], regioncode: '440106', address: '中山路1号' }
const GOODS = { name: 'E2E发货可乐', code: 'E2EFH001' }
// The platform's pages the settings open, and where the grant page sends the merchant back.
const GRANT_PAGE = 'https://oauth.cainiao.com/autoAuthorize'
const RETURN_PAGE = 'https://www.vendalo.cn/pc2/index.html'

async function seed(page) {
  const prices = { price: 300, bid_price: 150, market_price: 300, min_price: 0 }
  const data = { name: GOODS.name, code: GOODS.code, unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }], state: 1, ...prices }
  await callAction(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
  const [goods] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: GOODS.code, pageNo: 1, pageSize: 5 }))
  assert.ok(goods, 'seeded goods')
  const customerId = (await callAction(page, 'store/index/saveStore', { storeId: '', data: { ...CUSTOMER, state: 1 } }))?.data?._id
  assert.ok(customerId, 'seeded customer')
  const [warehouse] = (await callAction(page, 'stock/warehouse/list', {}))?.data ?? []
  assert.ok(warehouse, 'a warehouse')
  return { goods, customerId, warehouse }
}

// An approved sale taken out of stock (state 2), ready to ship to the customer's address.
async function stockedSale(page, { goods, customerId, warehouse }) {
  const line = { goods_id: goods._id, goods_name: goods.name, goods_unit: '瓶', goods_cnt: 2, goods_price: 300 }
  const data = { store_id: customerId, store: { ...CUSTOMER }, orders_date: Date.now(), orders_goods: [line] }
  const saved = await callAction(page, 'sales/orders/saveOrders', { ordersId: '', data })
  assert.equal(typeof saved?.data, 'string', `sale saved: ${JSON.stringify(saved)}`)
  assert.ok(!(await callAction(page, 'sales/orders/approvedOrders', { ordersId: saved.data }))?.code)
  const out = await callAction(page, 'sales/orders/applyStockOrders', { ordersId: saved.data, warehouseId: warehouse._id })
  assert.ok(!out?.code, `stocked out: ${JSON.stringify(out)}`)
  return (await callAction(page, 'sales/orders/getOrders', { ordersId: saved.data })).data
}

// A courier print component printer, a sender, a template binding both to 中通's one-part layout,
// and the platform's token: what printing a waybill needs.
async function seedPrinting(page, componentUrl) {
  const printer = await callAction(page, 'system/printer/savePrinter', { id: '', version: 'v2', data: { name: 'E2E菜鸟打印', type: 'cn-print', serverUrl: componentUrl, state: 1 } })
  const printerId = printer?.data?._id ?? printer?.data
  assert.equal(typeof printerId, 'string', `printer saved: ${JSON.stringify(printer)}`)
  const sender = await callAction(page, 'deliver/address/saveAddress', {
    id: '',
    data: { contact: '仓库小李', mobile: '13912345678', address: '工业园3号', regions: ['浙江省', '杭州市', '余杭区'], regioncode: '330110', state: 1 },
  })
  const template = await callAction(page, 'deliver/template/saveTemplate', {
    id: '',
    data: { name: 'E2E中通面单', cp_code: 'zhongtong', cp_name: '中通快递', waybill: { _id: 'zhongtong-76130', name: '一联单' }, sender_id: sender?.data?._id, printer_id: printerId, printer_name: 'E2E菜鸟打印', printer_deviceId: 'Fake-1', state: 1 },
  })
  assert.ok(template?.data?._id, `template saved: ${JSON.stringify(template)}`)
  assert.ok(!(await callAction(page, 'system/setting/saveSettingData', { name: 'deliver', data: { useMode: 'cainiao', cnToken: 'e2e-token' } }))?.code)
}

// A delivery order made from a stocked-out sale, waiting for shipment.
async function deliveryOrder(page, seeded) {
  const sale = await stockedSale(page, seeded)
  const made = await callAction(page, 'deliver/orders/createOrdersByWith', { type: 'sales', datas: [{ ordersId: sale._id, ordersNo: sale.orders_no, deliverDate: Date.now(), bizInfo: CUSTOMER, remark: '' }] })
  const [id] = made?.data ?? []
  assert.ok(id, `delivery order made: ${JSON.stringify(made)}`)
  return (await callAction(page, 'deliver/orders/getOrders', { ordersId: id })).data
}

// The numbers the courier platform's stand-in has issued so far.
async function issued(baseUrl) {
  return (await (await fetch(`${baseUrl}/dev/courier/log`)).json()).issued
}

const printDialog = (page) => page.locator('.confirm-print-modal')

// Opens the print dialog for the order from the list and chooses the template, which brings its
// printer and device.
async function openPrint(page, baseUrl, order) {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/deliver/index`)
  await listRow(page, order.orders_no).locator('.arco-checkbox').click()
  await page.getByRole('button', { name: '打印快递单' }).click()
  const dialog = printDialog(page)
  await dialog.getByText(`单号：${order.orders_no}`).waitFor()
  await pickOption(page, dialog.locator('.arco-form-item').filter({ hasText: '快递模板' }).locator('.arco-select-view'), /E2E中通面单/)
  await dialog.locator('.arco-form-item').filter({ hasText: '打印设备' }).getByText('Fake-1').waitFor()
  return dialog
}

const card = (dialog, order) => dialog.locator('.print-card').filter({ hasText: order.orders_no })

const listRow = (page, text) => page.locator('.deliver-list .arco-table-tr').filter({ hasText: text })

// Calls an action as the signed-in user, for the company named.
function callFor(page, companyId, action, data = {}) {
  return page.evaluate(
    async ({ companyId, action, data }) => {
      const response = await fetch('fn/pelor-app', {
        method: 'POST',
        headers: { 'content-type': 'application/json', token: localStorage.getItem('uni_id_token') ?? '' },
        body: JSON.stringify({ action, data, companyId }),
      })
      return (await response.json())?.data
    },
    { companyId, action, data },
  )
}

// Opens the return page at `url` in a tab of its own: what it tells the user.
async function returnPageMessage(context, url) {
  const tab = await context.newPage()
  const message = new Promise((resolve) => tab.once('dialog', (dialog) => resolve(dialog.message()) || dialog.accept()))
  await tab.goto(url, { waitUntil: 'commit' })
  const text = await message
  await tab.close()
  return text
}

async function firstTemplate(page) {
  return rowsOf(await callAction(page, 'deliver/template/listTemplate', { keyword: 'E2E中通面单' }))[0]
}

async function courierToken(page) {
  return (await callAction(page, 'system/setting/getSettingData', { name: 'deliver' }))?.data?.cnToken ?? ''
}

// The return page tells the user before its window closes; the binding is read once it is there.
async function boundToken(page) {
  const deadline = Date.now() + 10000
  let token = await courierToken(page)
  while (!token && Date.now() < deadline) {
    await page.waitForTimeout(200)
    token = await courierToken(page)
  }
  return token
}

for (const store of stores()) {
  describe(`delivery orders and the courier authorisation (${store})`, () => {
    let seeded
    const stage = setUpStage(async ({ page, baseUrl }) => {
      await page.setViewportSize({ width: 1280, height: 800 })
      await signIn(page, baseUrl, DEMO.username, DEMO.password)
    }, {}, { store })
    before(async () => {
      seeded = await seed(stage.page)
    })

    it('authorises through the grant page with a one-time state, and a state of another company binds nothing', async () => {
      const { page, baseUrl } = stage
      const context = page.context()
      // The platform's grant page is the back end's stand-in; the return comes to this page.
      await context.route(`${GRANT_PAGE}**`, (route) => route.fulfill({ status: 302, headers: { location: `${baseUrl}/dev/courier/grant${new URL(route.request().url()).search}` } }))
      await context.route(`${RETURN_PAGE}**`, (route) => route.fulfill({ status: 302, headers: { location: `${baseUrl}/index.html${new URL(route.request().url()).search}` } }))
      assert.ok(!(await callAction(page, 'system/setting/saveSettingData', { name: 'deliver', data: { useMode: 'cainiao', cnToken: '' } }))?.code)
      assert.equal(await courierToken(page), '')

      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/deliver/express`)
      await page.getByPlaceholder('请填写菜鸟平台授权Token').waitFor()
      const seen = []
      context.on('request', (r) => { if (/\/(fn|obj)\//.test(r.url())) seen.push(`${r.frame()?.page?.() === page ? 'MAIN' : 'POP'} ${r.url().split('/').slice(-2).join('/')} ${(r.postData() ?? '').slice(0, 90)} H:${(r.headers().token ?? '').slice(0, 6)}`) })
      const opened = context.waitForEvent('page')
      await page.getByText('点击自动授权>>').click()
      const grant = await opened
      const alert = await grant.waitForEvent('dialog')
      assert.equal(alert.message(), '菜鸟应用授权成功，关闭提示后，请刷新页面')
      const returned = new URL(grant.url())
      assert.equal(returned.searchParams.get('from'), 'cainiaoAuth')
      assert.match(returned.searchParams.get('ext'), /^[0-9a-f]{32}$/)
      await alert.accept()
      const t = await boundToken(page)
      if (!t) console.log('SEEN\n' + seen.join('\n'), await page.evaluate(() => localStorage.getItem('uni_id_token')))
      assert.equal(t, '******', 'bound, and never shown in clear')

      // The same return again: the state is spent.
      assert.equal(await returnPageMessage(context, returned.href), '授权已失效，请重新发起授权')

      // A state the branch company asked for, brought back in this company's page.
      const companies = (await callAction(page, 'user/getUserCompanys', {}))?.data ?? []
      const head = await page.evaluate(() => localStorage.getItem('uni_company_id'))
      const branchId = companies.find((company) => company._id !== head)?._id
      assert.ok(branchId, `a second company: ${JSON.stringify(companies)}`)
      const state = (await callFor(page, branchId, 'extends/thridparty/getCainiaoAuthState'))?.data?.ext
      assert.ok(state)
      const forged = `${baseUrl}/index.html?from=cainiaoAuth&appkey=000000&accessCode=ac-1&ext=${state}`
      assert.equal(await returnPageMessage(context, forged), '授权信息与当前商户不符')
      assert.equal((await callFor(page, branchId, 'system/setting/getSettingData', { name: 'deliver' }))?.data?.cnToken ?? '', '')
    })

    it('a stocked-out sale ships as a delivery order linked to it, listed under 待发货 and on the sale', async () => {
      const { page, baseUrl } = stage
      const sale = await stockedSale(page, seeded)
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersList`)
      const row = page.locator('.arco-table-tr').filter({ hasText: sale.orders_no })
      await row.locator('.arco-checkbox').click()
      await page.getByRole('button', { name: '发货', exact: true }).click()
      const dialog = page.locator('.qz-deliver')
      await dialog.getByText(`${CUSTOMER.name} ${sale.orders_no}`).waitFor()
      await dialog.getByText('省市地区：广东省 / 广州市 / 天河区').waitFor()
      await dialog.getByRole('button', { name: '确定' }).click()
      const ask = page.locator('.arco-modal').filter({ hasText: '是否打印物流/快递单？' })
      await ask.getByRole('button', { name: '确定' }).click()
      await page.waitForURL(/#\/deliver\/index/)

      await page.locator('.deliver-list .arco-radio-button').filter({ hasText: '待发货' }).click()
      const delivered = listRow(page, `${CUSTOMER.name}(${CUSTOMER.contact})`).first()
      await delivered.waitFor()
      const number = (await delivered.locator('.arco-link').first().textContent()).trim()
      assert.match(number, /^FH/)
      await screenshot(page, 'deliver-list')
      await delivered.getByText('详情').click()
      const detail = page.locator('.deliver-detail')
      await detail.getByText(`单号：${number}`).waitFor()
      await detail.getByText(sale.orders_no).waitFor()
      await detail.getByText('暂无运单数据').waitFor()
      await screenshot(page, 'deliver-detail')

      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersDetail/${sale._id}`)
      await page.locator('.arco-tabs-tab').filter({ hasText: '发货记录' }).click()
      await page.locator('.deliver-orders-table').getByText(number).waitFor()
    })

    it('a custom order is refused without a telephone, saved with one, and waits for approval outside 待发货', async () => {
      const { page, baseUrl } = stage
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/deliver/index`)
      await page.getByRole('button', { name: '自定义发货单' }).click()
      const dialog = page.locator('.add-orders-modal')
      const receiver = dialog.locator('.qz-biz-address').first()
      await receiver.getByPlaceholder('填写联系人').fill('赵六')
      await receiver.getByPlaceholder('填写详细地址').fill('人民路8号')
      await dialog.getByPlaceholder('填写物品名称').fill('样品')
      await dialog.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '联系电话不能为空')
      await receiver.getByPlaceholder('填写联系电话').fill('13900000006')
      await receiver.locator('.arco-form-item').filter({ hasText: '所在地区' }).locator('.arco-select-view').click()
      for (const name of ['浙江省', '杭州市', '余杭区']) await page.locator('.arco-cascader-option').filter({ hasText: name }).first().click()
      await screenshot(page, 'deliver-add-dialog')
      await dialog.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '保存成功')
      const row = listRow(page, '赵六')
      await row.getByText('已制单').or(row.getByText('待审核')).first().waitFor()
      await chooseFromHoverMenu(page, row.getByText('更多'), '修改单据')
      await dialog.getByText('编辑发货单信息', { exact: true }).waitFor()
      // The saved order fills the dialog once it is read.
      await page.waitForFunction(() => document.querySelector('.add-orders-modal input[placeholder="填写联系电话"]')?.value === '13900000006')
      await dialog.getByRole('button', { name: '取消' }).click()
      await dialog.waitFor({ state: 'hidden' })
      await page.locator('.deliver-list .arco-radio-button').filter({ hasText: '待发货' }).click()
      await listRow(page, '赵六').waitFor({ state: 'detached' })
    })

    describe('waybills', () => {
      let component
      before(async () => {
        component = await startFakeCainiao()
        await seedPrinting(stage.page, component.url)
      })
      after(() => component?.stop())

      it('takes a number and prints it: the card reaches 打印完成, and a second 立即打印 prints nothing', async () => {
        const { page, baseUrl } = stage
        const order = await deliveryOrder(page, seeded)
        const before = await issued(baseUrl)
        const dialog = await openPrint(page, baseUrl, order)
        await dialog.getByRole('button', { name: '立即打印' }).click()
        await card(dialog, order).getByText('打印完成').waitFor()
        const numbers = (await issued(baseUrl)).slice(before.length)
        assert.equal(numbers.length, 1)
        await card(dialog, order).getByText(`中通快递：${numbers[0]}`).waitFor()
        const [print] = component.prints().slice(-1)
        assert.equal(print.task.printer, 'Fake-1')
        assert.equal(print.task.documents[0].documentID, numbers[0])
        await screenshot(page, 'deliver-print-dialog')
        await dialog.getByRole('button', { name: '立即打印' }).click()
        await expectMessage(page, '打印已全部完成，没有待打印的订单')
        assert.equal(component.prints().length, 1 + component.prints().indexOf(print))
      })

      it('shows a failed print on its card, and 重试 reprints the same number', async () => {
        const { page, baseUrl } = stage
        const order = await deliveryOrder(page, seeded)
        const before = await issued(baseUrl)
        component.answerWith({ fail: '缺纸' })
        const dialog = await openPrint(page, baseUrl, order)
        await dialog.getByRole('button', { name: '立即打印' }).click()
        await card(dialog, order).getByText('错误信息：缺纸').waitFor()
        component.answerWith('success')
        await card(dialog, order).getByRole('button', { name: '重试' }).click()
        await card(dialog, order).getByText('打印完成').waitFor()
        assert.equal((await issued(baseUrl)).length, before.length + 1, 'the retry took no new number')
        const [failed, retried] = component.prints().slice(-2)
        assert.equal(retried.task.documents[0].documentID, failed.task.documents[0].documentID)
      })

      it('reprints a shipped order without a new number, and 重取新号 takes exactly one', async () => {
        const { page, baseUrl } = stage
        const order = await deliveryOrder(page, seeded)
        await callAction(page, 'deliver/orders/deployOrders', { ordersId: order._id, data: { waybillId: (await firstTemplate(page))._id } })
        const [first] = (await callAction(page, 'deliver/orders/getOrders', { ordersId: order._id })).data.express_rets
        const before = await issued(baseUrl)

        let dialog = await openPrint(page, baseUrl, order)
        await dialog.getByRole('button', { name: '立即打印' }).click()
        await card(dialog, order).getByText('打印完成').waitFor()
        assert.deepEqual(await issued(baseUrl), before, 'a reprint takes no number')
        assert.equal(component.prints().at(-1).task.documents[0].documentID, first.waybillCode)

        dialog = await openPrint(page, baseUrl, order)
        await card(dialog, order).getByText('重取新号').click()
        await dialog.getByRole('button', { name: '立即打印' }).click()
        await card(dialog, order).getByText('打印完成').waitFor()
        const taken = (await issued(baseUrl)).slice(before.length)
        assert.equal(taken.length, 1)
        await card(dialog, order).locator('.print-card__new').filter({ hasText: taken[0] }).waitFor()
        assert.equal(await card(dialog, order).locator('.print-card__new').count(), 1, 'only the new number is marked')
      })
    })
  })
}
