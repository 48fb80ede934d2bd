import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }

const pageOf = (scope) => (typeof scope.page === 'function' ? scope.page() : scope)
const formItem = (scope, label) =>
  scope.locator('.arco-form-item').filter({ has: pageOf(scope).locator('.arco-form-item-label', { hasText: label }) })
const dialog = (page, title) => page.locator('.arco-modal').filter({ has: page.locator('.arco-modal-title', { hasText: title }) })
const tableRow = (page, text) => page.locator('.arco-table-tr').filter({ hasText: text })

async function balanceOf(page, name) {
  const rows = rowsOf(await callAction(page, 'finance/account/listAccount', { showBalance: true }))
  return rows.find((row) => row.name === name)?.balance
}

async function confirmModal(page) {
  await page.locator('.arco-modal:visible').getByRole('button', { name: '确定' }).click()
}

describe('transfers and daily income and expense', () => {
  const stage = setUpStage(({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password))

  it('transfers 300 with a fee of 5, approves it on the detail page and voids it there', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/finance/transfer/index`)
    await callAction(page, 'finance/account/saveAccount', { id: '', data: { name: 'E2E工商银行', begin_balance: 100000, state: 1 } })
    const wechat = await balanceOf(page, '微 信')
    await page.reload()

    await page.getByRole('button', { name: '新增转账' }).click()
    const modal = dialog(page, '账户转账')
    await modal.getByRole('button', { name: '确定' }).click()
    await modal.getByText('转出账户和转入账户不能相同').waitFor()
    await formItem(modal, '转出账户').locator('.arco-select').click()
    await page.locator('.arco-select-option:visible').filter({ hasText: 'E2E工商银行' }).click()
    await formItem(modal, '转账金额').locator('input').fill('300')
    await formItem(modal, '手续费').locator('input').fill('5')
    await modal.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')

    const row = tableRow(page, 'E2E工商银行')
    await row.getByText('待审核').waitFor()
    await row.locator('.arco-link').first().click()
    await page.waitForURL(/#\/finance\/transfer\/detail\//)
    await page.getByText('手续费支出方: E2E工商银行').waitFor()
    assert.equal(await balanceOf(page, 'E2E工商银行'), 100000, 'nothing moves before approval')

    await page.getByRole('button', { name: '审核通过' }).click()
    await expectMessage(page, '已审核通过')
    await page.locator('.arco-card').filter({ hasText: '关联单据' }).waitFor()
    assert.equal(await balanceOf(page, 'E2E工商银行'), 69500)
    assert.equal(await balanceOf(page, '微 信'), wechat + 30000)
    await screenshot(page, 'transfer-approved')

    await page.getByRole('button', { name: '作废' }).click()
    await confirmModal(page)
    await expectMessage(page, '单据已作废')
    assert.equal(await balanceOf(page, 'E2E工商银行'), 100000)
    assert.equal(await balanceOf(page, '微 信'), wechat)
  })

  it('imports the 管理费用 branch and saves an expense of 20 against 房租', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/finance/dailyIncpay/subject`)
    await page.getByRole('button', { name: '导入科目' }).click()
    const modal = dialog(page, '导入科目')
    await tableRow(modal, '管理费用').locator('.arco-checkbox').click()
    await modal.getByRole('button', { name: '确定' }).click()
    await tableRow(page, '房租').waitFor()
    const listed = await callAction(page, 'finance/subject/listSubject', { type: 'incomepay', tree: true })
    const tree = rowsOf(listed)
    const branch = tree.find((node) => node.code === '6602')
    assert.equal(branch.children.length, 12, 'the branch nests its 12 subjects')

    const wechat = await balanceOf(page, '微 信')
    await page.goto(`${baseUrl}/index.html#/finance/dailyIncpay/create?type=expense&t=${Date.now()}`)
    await page.locator('.arco-card-header').filter({ hasText: '新增支出' }).waitFor()
    await formItem(page, '账目类型').locator('.arco-select-view').first().click()
    await page.locator('.arco-cascader-option:visible').filter({ hasText: '管理费用' }).hover()
    await page.locator('.arco-cascader-option:visible').filter({ hasText: '房租' }).click()
    await formItem(page, '支出金额').locator('input').fill('20')
    // The remark takes what a receipt's does: 600 characters.
    const remark = '房租说明'.repeat(75)
    await page.getByPlaceholder('请输入内容').fill(remark)
    await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
    await expectMessage(page, '保存成功')
    await page.waitForURL(/#\/finance\/dailyIncpay\/detail\//)
    const savedId = new URL(page.url()).hash.split('/').pop().split('?')[0]
    assert.equal((await callAction(page, 'finance/dailyacc/getOrders', { ordersId: savedId })).data.remark, remark)
    await page.locator('.arco-page-header').filter({ hasText: '日常支出' }).waitFor()
    await page.getByText('房租').first().waitFor()

    await page.getByRole('button', { name: '审核通过' }).click()
    await expectMessage(page, '已审核通过')
    assert.equal(await balanceOf(page, '微 信'), wechat - 2000)
    await screenshot(page, 'daily-expense-approved')
  })
})
