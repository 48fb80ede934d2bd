import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { expectMessage, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const GOODS = 'E2E库存可乐'

const tableRow = (scope, text) => scope.locator('.arco-table-tr').filter({ hasText: text })
const formItem = (scope, label) =>
  scope.locator('.arco-form-item').filter({ has: scope.page().locator('.arco-form-item-label', { hasText: label }) })

describe('stock of goods', () => {
  const stage = setUpStage(({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password))
  let goodsId

  it('shows a goods spread over the warehouses it was stocked into', async () => {
    const { page, baseUrl } = stage
    const saved = await callAction(page, 'stock/warehouse/save', { id: '', data: { name: 'E2E二号仓' } })
    assert.equal(saved?.code, 0, JSON.stringify(saved))
    const warehouses = rowsOf(await callAction(page, 'stock/warehouse/list', {}))
    const main = warehouses.find((w) => w.disabled)._id
    const second = warehouses.find((w) => w.name === 'E2E二号仓')._id
    // Stock comes in through the goods' initial stock: 27 瓶 in the default warehouse, 5 in the other.
    const answer = await callAction(page, 'goods/index/saveGoods', {
      goodsId: '',
      version: 'v2',
      data: {
        name: GOODS,
        unit: '瓶',
        unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12 }],
        sku_datas: [{ unit: '瓶', price: 300 }],
        stock_datas: [
          { warehouse_id: main, stock_num: 27, cost_price: 200 },
          { warehouse_id: second, stock_num: 5, cost_price: 200 },
        ],
      },
    })
    assert.equal(answer?.code, 0, JSON.stringify(answer))
    goodsId = answer.data

    await page.goto(`${baseUrl}/index.html#/stock/index`)
    const search = page.getByPlaceholder('请输入搜索关键词')
    await search.fill(GOODS)
    await search.press('Enter')
    const row = tableRow(page, GOODS)
    await row.filter({ hasText: '32瓶' }).waitFor()
    await row.getByText(GOODS).click()
    const spread = page.locator('.arco-modal').filter({ hasText: '库存分布' })
    await tableRow(spread, '默认仓库').filter({ hasText: '27瓶' }).waitFor()
    await tableRow(spread, 'E2E二号仓').filter({ hasText: '5瓶' }).waitFor()
    await spread.getByRole('button', { name: '关闭' }).click()

    await row.getByText('详情').click()
    await page.waitForURL((url) => url.hash === `#/stock/goods/detail/${goodsId}`)
    const detail = page.locator('.stock-goods-detail')
    await tableRow(detail, '默认仓库').filter({ hasText: '2箱3瓶' }).waitFor()
    await tableRow(detail, 'E2E二号仓').filter({ hasText: '5瓶' }).waitFor()
    await detail.locator('.stock-spread-chart canvas').waitFor()
    await screenshot(page, 'stock-goods-spread')
  })

  it('lists a goods below its lower threshold under 预警商品', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/stock/goods/detail/${goodsId}`)
    const detail = page.locator('.stock-goods-detail')
    await detail.getByRole('button', { name: '预警' }).click()
    const dialog = page.locator('.arco-modal').filter({ hasText: '库存预警设置' })
    await dialog.locator('.arco-switch').click()
    // 5 箱 = 60 瓶 above, 3 箱 = 36 瓶 below: the 32 瓶 in stock are under the lower threshold.
    const box = (label) => formItem(dialog, label).locator('input').first()
    await box('预警上限').fill('5')
    await box('预警上限').press('Tab')
    await box('预警下限').fill('3')
    await box('预警下限').press('Tab')
    await dialog.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '保存成功')

    await page.goto(`${baseUrl}/index.html#/stock/warning`)
    await page.getByText('预警商品').first().waitFor()
    const row = tableRow(page, GOODS)
    await row.filter({ hasText: '上限：5箱' }).filter({ hasText: '下限：3箱' }).waitFor()
    assert.match(await row.textContent(), /2箱8瓶/)
    await screenshot(page, 'stock-warning')
  })
})
