// The administration end to end, on each store: the creator makes a role with two sales codes, a
// department and a member with a login of its own; the member signs in elsewhere, sees only the
// sales menu, saves a sales order and is refused by the server on cash accounts; a code taken
// from the role is gone on the member's next call; a reset of one company leaves the other whole;
// the settings page's saves go through the server's checks.
import assert from 'node:assert/strict'
import { after, describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { openBrowser, screenshot } from './support/browser.js'
import { stores } from './support/cloud.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const CLERK = { name: '小周', telephone: '13912345678', username: 'zhou2026', password: 'abc12345' }
const ROLE = '开单员工'
const DEPT = '销售一部'

const dialog = (page, title) => page.locator('.arco-modal').filter({ has: page.locator('.arco-modal-title', { hasText: title }) })
const tableRow = (page, text) => page.locator('.arco-table-tr').filter({ hasText: text })
const formItem = (scope, label) =>
  scope.locator('.arco-form-item').filter({ has: scope.page().locator('.arco-form-item-label', { hasText: label }) })

// A call as the page makes it, but in the company named (the page calls its current one).
async function callIn(page, companyId, action, data = {}) {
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

// A goods and a customer of the company, for orders.
let seeds = 0
async function seedParties(page, companyId) {
  seeds += 1
  const prices = { price: 1000, bid_price: 500, market_price: 1000, min_price: 0 }
  const goods = { name: 'E2E管理商品', unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }], state: 1, ...prices }
  await callIn(page, companyId, 'goods/index/saveGoods', { goodsId: '', data: goods, version: 'v2' })
  const [row] = rowsOf(await callIn(page, companyId, 'goods/index/listGoods', { keyword: goods.name, pageNo: 1, pageSize: 5 }))
  const customer = await callIn(page, companyId, 'store/index/saveStore', { storeId: '', data: { name: `E2E管理客户${seeds}` } })
  return { goods: row, customerId: customer.data?._id ?? customer.data }
}

function orderOf({ goods, customerId }) {
  const line = { goods_id: goods._id, goods_name: goods.name, goods_unit: '瓶', goods_cnt: 2, goods_price: 1000, goods_ori_price: 1000, total_money: 2000, total_ori_money: 2000 }
  return {
    store_id: customerId,
    orders_date: Date.now(),
    orders_goods: [line],
    goods_total_money: 2000,
    goods_original_money: 2000,
    goods_discount_money: 0,
    orders_discount_money: 0,
    orders_extend_fee: 0,
    orders_total_money: 2000,
  }
}

const saveOrder = (page, companyId, seeded) => callIn(page, companyId, 'sales/orders/saveOrders', { ordersId: '', data: orderOf(seeded) })
const salesTotal = async (page, companyId) => (await callIn(page, companyId, 'sales/orders/listOrders', { pageNo: 1, pageSize: 10 }))?.data?.total

async function openSystemPage(page, baseUrl, path, title) {
  await page.goto(`${baseUrl}/index.html#${path}`)
  await page.locator('.gi-table__title, .arco-card-header-title').filter({ hasText: title }).first().waitFor()
}

for (const store of stores()) {
  describe(`administration (${store})`, () => {
    const stage = setUpStage(({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password), {}, { store })
    let clerkBrowser
    after(() => clerkBrowser?.close())

    it('a member made with a role, a department and a login of its own works within his rights only', async () => {
      const { page, baseUrl } = stage
      await page.setViewportSize({ width: 1280, height: 800 })
      const head = await page.evaluate(() => localStorage.getItem('uni_company_id'))
      const seeded = await seedParties(page, head)

      // The role and its two codes.
      await openSystemPage(page, baseUrl, '/system/role/index', '角色管理')
      await page.getByRole('button', { name: '新增' }).click()
      const roleDialog = dialog(page, '新增角色')
      await roleDialog.getByPlaceholder('请输入角色名称').fill(ROLE)
      await roleDialog.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '保存成功')
      await tableRow(page, ROLE).getByText('分配权限').click()
      const perms = dialog(page, `分配权限(${ROLE})`)
      await tableRow(perms, '销售模块').locator('.arco-checkbox').filter({ hasText: '销售模块' }).click()
      await tableRow(perms, '销售开单').locator('.arco-checkbox').filter({ hasText: '新增' }).click()
      await screenshot(page, 'admin-permissions')
      await perms.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '权限保存成功')
      await perms.waitFor({ state: 'hidden' })

      // The department.
      await openSystemPage(page, baseUrl, '/system/dept/index', '部门管理')
      await page.getByRole('button', { name: '新增' }).click()
      const deptDialog = dialog(page, '新增部门')
      await deptDialog.getByPlaceholder('请输入部门名称').fill(DEPT)
      await deptDialog.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '保存成功')
      await tableRow(page, DEPT).waitFor()

      // The member, filed under the department with the role, allowed to see others' customers.
      await openSystemPage(page, baseUrl, '/system/user', '成员管理')
      await page.getByRole('button', { name: '新增' }).click()
      const memberDialog = dialog(page, '新增成员')
      await memberDialog.getByPlaceholder('请输入成员名称').fill(CLERK.name)
      await memberDialog.getByPlaceholder('请输入手机号码').fill(CLERK.telephone)
      await formItem(memberDialog, '所属部门').locator('.arco-select-view').click()
      await page.locator('.arco-tree-select-popup .arco-tree-node').filter({ hasText: DEPT }).locator('.arco-checkbox').click()
      await formItem(memberDialog, '角色权限').locator('.arco-checkbox').filter({ hasText: ROLE }).click()
      await formItem(memberDialog, '操作权限').locator('.arco-checkbox').filter({ hasText: '查看他人客户' }).click()
      await memberDialog.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '保存成功')
      const row = tableRow(page, CLERK.name)
      await row.getByText(DEPT).waitFor()
      await row.getByText(ROLE).waitFor()
      await screenshot(page, 'admin-members')

      // Its own login.
      await row.getByText('登录账号').click()
      const bind = dialog(page, '成员登录账号')
      await bind.getByRole('button', { name: '创建成员新账号' }).click()
      const popover = page.locator('.arco-popover-popup-content').filter({ hasText: '新建账号密码' })
      await popover.getByPlaceholder('请填写账号').fill(CLERK.username)
      await popover.getByPlaceholder('请填写密码').fill(CLERK.password)
      await popover.getByText('校验通过, 该账号可用').waitFor()
      await popover.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '保存成功')
      await bind.getByRole('button', { name: CLERK.username }).waitFor()
      await bind.getByRole('button', { name: '确定' }).click()
      await bind.waitFor({ state: 'hidden' })
      await row.getByText('已绑账号').waitFor()

      // The member elsewhere: the sales menu only, a sale saved, cash accounts refused.
      clerkBrowser = await openBrowser()
      const clerk = clerkBrowser.page
      await signIn(clerk, baseUrl, CLERK.username, CLERK.password)
      // The home item is drawn first; the member's own menus follow once his routes are in.
      await clerk.locator('.arco-menu').first().getByText('销售').first().waitFor()
      const menu = await clerk.locator('.arco-menu').first().innerText()
      assert.match(menu, /销售/)
      for (const hidden of ['进货', '库存', '商品', '客户', '财务', '系统']) assert.doesNotMatch(menu, new RegExp(hidden), hidden)
      const saved = await saveOrder(clerk, head, seeded)
      assert.equal(saved?.code, 0, JSON.stringify(saved))
      const cash = await callAction(clerk, 'finance/account/saveAccount', { id: '', data: { name: 'E2E现金', begin_balance: 0 } })
      assert.equal(cash?.code, 403)
      assert.equal((await callAction(clerk, 'finance/account/getAccount', { code: '10' }))?.code, 403)

      // The creator takes 新增 off the role: the member's next call is refused, no sign-in needed.
      await openSystemPage(page, baseUrl, '/system/role/index', '角色管理')
      await tableRow(page, ROLE).getByText('分配权限').click()
      await tableRow(perms, '销售开单').locator('.arco-checkbox').filter({ hasText: '新增' }).click()
      await perms.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '权限保存成功')
      assert.equal((await saveOrder(clerk, head, seeded))?.code, 403)
    })

    it('a reset of one company leaves the other whole and keeps its numbers going', async () => {
      const { page, baseUrl } = stage
      const head = await page.evaluate(() => localStorage.getItem('uni_company_id'))
      const companies = (await callAction(page, 'user/getUserCompanys', {}))?.data ?? []
      const branch = companies.find((company) => company._id !== head)?._id
      assert.ok(branch, 'the demo user is also in the branch')
      const branchParties = await seedParties(page, branch)
      assert.equal((await saveOrder(page, branch, branchParties))?.code, 0)
      const headParties = await seedParties(page, head)
      assert.equal((await saveOrder(page, head, headParties))?.code, 0)
      assert.ok((await salesTotal(page, head)) >= 1)

      await openSystemPage(page, baseUrl, '/system/setting/reset', '系统数据清除')
      await page.getByText('请注意：你正在清除【演示公司】商户数据').waitFor()
      await page.getByRole('button', { name: '执行清除' }).click()
      await expectMessage(page, '请勾选要清除的数据项')
      await page.locator('.arco-checkbox').filter({ hasText: '清除销售' }).click()
      await page.getByRole('button', { name: '执行清除' }).click()
      const confirm = dialog(page, '危险操作')
      await confirm.getByText('该操作不可恢复，请确认要清除数据嘛？').waitFor()
      await confirm.getByRole('button', { name: '确定' }).click()
      await expectMessage(page, '数据已清除完成')

      assert.equal(await salesTotal(page, head), 0)
      assert.equal(await salesTotal(page, branch), 1)
      assert.equal(rowsOf(await callIn(page, head, 'goods/index/listGoods', { pageNo: 1, pageSize: 5, keyword: 'E2E管理商品' })).length > 0, true)
      const again = await saveOrder(page, head, headParties)
      const order = await callIn(page, head, 'sales/orders/getOrders', { ordersId: again.data })
      assert.notEqual(order?.data?.orders_no.slice(-3), '001', 'a number is never issued twice')
    })

    it('the settings page saves each option in a form the server takes and shows it again', async () => {
      const { page, baseUrl } = stage
      await openSystemPage(page, baseUrl, '/system/setting/index', '全局')
      await page.locator('.arco-checkbox').filter({ hasText: '禁止负库存商品出库' }).click()
      await expectMessage(page, '更新设置成功')
      await page.locator('.arco-radio').filter({ hasText: '固定成本价' }).click()
      await expectMessage(page, '更新设置成功')
      await page.reload()
      await page.locator('.arco-checkbox-checked').filter({ hasText: '禁止负库存商品出库' }).waitFor()
      await page.locator('.arco-radio-checked').filter({ hasText: '固定成本价' }).waitFor()
      await page.locator('.arco-checkbox-checked').filter({ hasText: '启用多规格商品' }).waitFor()
      const stored = await callAction(page, 'system/setting/getSettings', { names: ['stock', 'global'] })
      assert.deepEqual(stored?.data, [
        { name: 'stock', data: { disableZeroStockOut: true } },
        { name: 'global', data: { costCaclType: 3 } },
      ])
      await screenshot(page, 'system-settings')
    })
  })
}
