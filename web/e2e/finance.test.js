import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const CUSTOMER = 'E2E收款客户'
const GOODS = { name: 'E2E收款商品', code: 'E2EFIN001', price: 1000 }

async function seedGoods(page) {
  const prices = { price: GOODS.price, bid_price: GOODS.price / 2, market_price: GOODS.price, min_price: 0 }
  const data = { name: GOODS.name, code: GOODS.code, unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }], state: 1, ...prices }
  await callAction(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
  const [row] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: GOODS.code, pageNo: 1, pageSize: 5 }))
  assert.ok(row, 'seeded goods')
  return row
}

// An approved sales order of `count` bottles at 10.00 (fen on the wire), made through the API.
async function approvedOrder(page, customerId, goods, count, ordersDate) {
  const money = count * GOODS.price
  const line = { goods_id: goods._id, goods_name: goods.name, goods_unit: '瓶', goods_cnt: count, goods_price: GOODS.price, goods_ori_price: GOODS.price, total_money: money, total_ori_money: money }
  const data = {
    store_id: customerId,
    orders_date: ordersDate,
    orders_goods: [line],
    goods_total_money: money,
    goods_original_money: money,
    goods_discount_money: 0,
    orders_discount_money: 0,
    orders_extend_fee: 0,
    orders_total_money: money,
  }
  const saved = await callAction(page, 'sales/orders/saveOrders', { ordersId: '', data })
  assert.ok(typeof saved?.data === 'string', `order saved: ${JSON.stringify(saved)}`)
  const approved = await callAction(page, 'sales/orders/approvedOrders', { ordersId: saved.data })
  assert.ok(!approved?.code, `order approved: ${JSON.stringify(approved)}`)
  return (await callAction(page, 'sales/orders/getOrders', { ordersId: saved.data })).data
}

const wechatBalance = async (page) =>
  rowsOf(await callAction(page, 'finance/account/listAccount', { showBalance: true })).find((row) => row.code === '10')?.balance

const form = (page) => page.locator('.settle-form')
const formItem = (page, label) => form(page).locator('.arco-form-item').filter({ has: page.locator('.arco-form-item-label', { hasText: label }) })

async function openReceiptForm(page, baseUrl, query = '') {
  await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/finance/receipt/create${query}`)
  await form(page).getByText('新建收款单').waitFor()
}

async function pickCustomer(page) {
  const picker = form(page).locator('.biz-selecter__value')
  await picker.click()
  await picker.locator('input').fill(CUSTOMER, { force: true })
  await page.locator('.arco-select-option:visible').filter({ hasText: CUSTOMER }).first().click()
}

async function chooseType(page, name) {
  await formItem(page, '收款类型').locator('.arco-select').click()
  await page.locator('.arco-select-option:visible').filter({ hasText: name }).first().click()
}

async function enterMoney(page, label, value) {
  const input = formItem(page, label).locator('input')
  await input.click()
  await input.fill(String(value))
  // Leaves the field without entering the next one, which would show its value only as a placeholder.
  await input.evaluate((element) => element.blur())
}

// The value shown beside a label of the detail's 基本信息.
const fieldValue = (page, label) =>
  page.locator('.settle-detail .arco-descriptions-item-label', { hasText: label }).locator('xpath=following-sibling::*[1]').innerText()

async function saveAndOpen(page) {
  await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
  await expectMessage(page, '保存成功')
  await page.waitForURL((url) => url.hash.startsWith('#/finance/receipt/detail/'))
  await page.locator('.settle-detail').getByText('基本信息').waitFor()
}

describe('receipts, advances and the arrears report', () => {
  let goods
  let customerId
  let first
  // The report counts the company's days (UTC+8); the browser sits in the same zone, as its users do.
  const stage = setUpStage(
    async ({ page, baseUrl }) => {
      await signIn(page, baseUrl, DEMO.username, DEMO.password)
    },
    { timezoneId: 'Asia/Shanghai' },
  )
  before(async () => {
    const { page } = stage
    goods = await seedGoods(page)
    customerId = (await callAction(page, 'store/index/saveStore', { storeId: '', data: { name: CUSTOMER, state: 1 } }))?.data?._id
    assert.ok(customerId, 'seeded customer')
    first = await approvedOrder(page, customerId, goods, 10, Date.now() - 3600000)
  })

  it('receives 90 with 10 discount on an order of 100.00; approving settles the order and moves 微 信', async () => {
    const { page, baseUrl } = stage
    const before = await wechatBalance(page)
    await openReceiptForm(page, baseUrl)
    await pickCustomer(page)
    await page.getByRole('button', { name: '添加订单' }).click()
    const picker = page.locator('.arco-modal').filter({ hasText: '选择待结算订单' })
    await picker.locator('.arco-table-tr').filter({ hasText: first.orders_no }).locator('.arco-checkbox').click()
    await picker.getByRole('button', { name: '确定' }).click()
    await form(page).locator('.unsettle-orders-table').getByText(first.orders_no).waitFor()
    assert.equal(await formItem(page, '实收金额').locator('input').inputValue(), '100')

    await enterMoney(page, '实收金额', 90)
    assert.equal(await formItem(page, '优惠金额').locator('input').inputValue(), '10')
    await screenshot(page, 'finance-receipt-form')
    await saveAndOpen(page)

    const detail = page.locator('.settle-detail')
    await detail.getByRole('button', { name: '审核通过' }).click()
    await expectMessage(page, '已审核通过')
    await detail.locator('.arco-table').getByText('已结清').waitFor()
    assert.equal((await fieldValue(page, '优惠金额')).trim(), '10.00')
    await screenshot(page, 'finance-receipt-detail')

    const order = (await callAction(page, 'sales/orders/getOrders', { ordersId: first._id })).data
    assert.deepEqual([order.settle_state, order.settle_money, order.settle_discount_money, order.unsettle_money], [9, 9000, 1000, 0])
    assert.equal((await wechatBalance(page)) - before, 9000)
  })

  it('charges an advance of 150 off against the next open order of 80.00', async () => {
    const { page, baseUrl } = stage
    const second = await approvedOrder(page, customerId, goods, 8, Date.now() - 1800000)
    await openReceiptForm(page, baseUrl)
    await pickCustomer(page)
    await chooseType(page, '预收款')
    await formItem(page, '优惠金额').waitFor({ state: 'detached' })
    await enterMoney(page, '实收金额', 150)
    await saveAndOpen(page)

    const detail = page.locator('.settle-detail')
    await detail.getByRole('button', { name: '审核通过' }).click()
    await expectMessage(page, '已审核通过')
    await detail.locator('.arco-alert-warning').waitFor()
    await detail.getByRole('button', { name: '自动核销' }).click()
    await expectMessage(page, '核销完成')
    await detail.locator('.arco-descriptions-item-label', { hasText: '剩余金额' }).waitFor()
    assert.equal((await fieldValue(page, '剩余金额')).trim(), '70.00')
    await detail.locator('.arco-table').getByText(second.orders_no).waitFor()

    const order = (await callAction(page, 'sales/orders/getOrders', { ordersId: second._id })).data
    assert.deepEqual([order.settle_state, order.settle_chargeoff_money, order.unsettle_money], [9, 8000, 0])
  })

  it('reports the customer with its four figures, and "收款" opens the receipt form with the customer', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/finance/report/settleReport`)
    const row = page.locator('.arco-table-tr').filter({ hasText: CUSTOMER })
    await row.waitFor()
    // Orders 100 + 80; received 90 + 150 with 10 discount; 70 of the advance is still unused.
    const cells = await row.locator('.arco-table-td').allInnerTexts()
    assert.deepEqual(cells.slice(2, 6).map((text) => text.trim()), ['0.00', '180.00', '250.00', '-70.00'])
    await screenshot(page, 'finance-settle-report')

    await row.getByText('收款', { exact: true }).click()
    await page.waitForURL((url) => url.hash.startsWith('#/finance/receipt/create'))
    await form(page).locator('.biz-selecter__value').getByText(CUSTOMER).waitFor()
    await formItem(page, '收款类型').getByText('销售收款').waitFor()
    assert.match(new URL(page.url()).hash, new RegExp(`bizId=${customerId}`))
  })

  it('the transfer dialog\'s 新增账户 opens the account page adding; a transfer of 100.00 totals its two account records as 100.00', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/finance/transfer/index`)
    await page.getByRole('button', { name: '新增转账' }).click()
    const transferDialog = page.locator('.arco-modal:visible').filter({ hasText: '转入账户' })
    await transferDialog.locator('.arco-form-item').filter({ hasText: '转入账户' }).locator('.arco-select').click()
    await page.locator('.arco-select-dropdown:visible').getByText('新增账户').click()
    await page.waitForURL((url) => url.hash.startsWith('#/finance/account/index'))
    const accountDialog = page.locator('.arco-modal:visible').filter({ hasText: '新增账户' })
    await accountDialog.getByPlaceholder('请填写账户名称').fill('E2E备用金')
    await accountDialog.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')
    const account = rowsOf(await callAction(page, 'finance/account/listAccount', { showBalance: true })).find((row) => row.name === 'E2E备用金')
    assert.ok(account, 'the account was added')

    const data = { account_id: '10', account_name: '微 信', rec_account_id: account.code, rec_account_name: account.name, orders_date: Date.now(), rec_orders_date: Date.now(), actual_money: 10000, fee_money: 0, fee_paytype: 0 }
    const id = (await callAction(page, 'finance/transfer/saveOrders', { ordersId: '', data }))?.data
    assert.ok(!(await callAction(page, 'finance/transfer/approvedOrders', { ordersId: id }))?.code)
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/finance/transfer/detail/${id}`)
    const records = page.locator('.transfer-detail__card')
    await records.locator('.arco-table-tr').filter({ hasText: 'E2E备用金' }).waitFor()
    assert.equal((await records.locator('.arco-table-tr-summary').innerText()).replace(/\s+/g, ' ').trim(), '合计 100.00')
  })
})
