// At the window's own size (1280×800) every page of the menu reads whole, before anything is entered
// and with a record on every list: no title or cell is cut or broken over lines, and a column under
// the fixed 操作 column or past the table's edge has a scrollbar in sight to bring it out. The walk
// keeps a picture of each page (web/e2e/artifacts/legibility/). Some tables are also checked with
// their own data, and names with emoji are drawn in colour, not as boxes.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
import { LONG, fillEveryList } from './support/filledCompany.js'
import { keepView, legibilityProblems, trackRequests, walkMenu, withoutPageFades } from './support/legibility.js'
import { signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'
import { lineTableCall } from './support/lineTable.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const GOODS = { name: 'E2E箱装可乐🥤', code: 'E2ELG001' }

async function seed(page) {
  const warehouses = rowsOf(await callAction(page, 'stock/warehouse/list', {}))
  const main = warehouses.find((w) => w.disabled) ?? warehouses[0]
  const answer = await callAction(page, 'goods/index/saveGoods', {
    goodsId: '',
    version: 'v2',
    data: {
      ...GOODS,
      unit: '瓶',
      state: 1,
      unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12, desc: '(=12瓶)' }],
      spec_list: [{ name: '颜色', code: '', values: ['红', '蓝'] }],
      sku_diff_price: true,
      sku_datas: [
        { skus: ['红'], unit: '瓶', price: 350, bid_price: 200 },
        { skus: ['蓝'], unit: '瓶', price: 360, bid_price: 210 },
      ],
      stock_datas: [
        { warehouse_id: main._id, name: '红', stock_num: 150, cost_price: 137.5 },
        { warehouse_id: main._id, name: '蓝', stock_num: 1234567.5, cost_price: 100 },
      ],
    },
  })
  assert.equal(answer?.code, 0, JSON.stringify(answer))
  return (await callAction(page, 'goods/index/getGoods', { goodsId: answer.data })).data
}

// The problems of every page of the menu, by page; a picture of each under `folder`.
async function walkAndCheck(page, openRequests, folder) {
  const problems = {}
  const titles = []
  await walkMenu(page, openRequests, async (page, { title, path }) => {
    titles.push(title)
    const found = await legibilityProblems(page)
    if (found.length) problems[`${title} ${path}`] = found
    await keepView(page, `legibility/${folder}`, `${String(titles.length).padStart(2, '0')}-${title.replace(/\//g, '-')}`)
  })
  // The walk reached both ends of the menu.
  assert.ok(titles.includes('销售-销售单据') && titles.includes('系统-数据重置'), titles.join(', '))
  return problems
}

// Opens the 详情 of the list's first row.
async function openFirstDetail(page, url) {
  await page.goto(url)
  const row = page.locator('.app-main .arco-table tbody tr').first()
  await row.getByText('详情', { exact: true }).first().click()
}

describe('tables at the window size 1280×800', () => {
  let openRequests
  const stage = setUpStage(
    async ({ page, baseUrl }) => {
      openRequests = trackRequests(page)
      await signIn(page, baseUrl, DEMO.username, DEMO.password)
      await withoutPageFades(page)
      await page.reload()
    },
    { viewport: { width: 1280, height: 800 } },
  )
  // Made once, by the first flow that needs it, after the walk over the empty pages.
  let seeded
  const filled = () => {
    seeded ??= (async () => ({ ...(await fillEveryList(stage.page)), goods: await seed(stage.page) }))()
    return seeded
  }

  it('every page of the menu reads whole before anything is entered', async () => {
    assert.deepEqual(await walkAndCheck(stage.page, openRequests, 'empty'), {})
  })

  it('every page of the menu reads whole with a record on every list', async () => {
    const { page, baseUrl } = stage
    await filled()
    // A fresh start: the pages the first walk left open in their tabs would show what they had read.
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/home`)
    assert.deepEqual(await walkAndCheck(page, openRequests, 'filled'), {})
  })

  it('the order line table shows every line whole', async () => {
    const { page, baseUrl } = stage
    const { goods } = await filled()
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersCreate`)
    const table = page.locator('.sales-orders-create .qz-orders-goods-table .arco-table')
    await table.waitFor()
    const { sku_datas: rows, ...record } = goods
    const red = rows.find((row) => row.name === '红')
    await lineTableCall(page, 'addPickedGoods', [
      { ...record, sku_id: red.sku_id, unit: '箱', scale: 12, spec: '红', main_price: 4200, goods_num: 8 },
      { ...record, sku_id: red.sku_id, unit: '瓶', scale: 1, spec: '红', main_price: 123456, goods_num: 1234.5 },
    ])
    await table.locator('tbody tr').filter({ hasText: '1524064.32' }).waitFor()
    assert.deepEqual(await legibilityProblems(page, { scope: '.sales-orders-create .qz-orders-goods-table', inView: ['单位', '单价', '金额'] }), [])
    await screenshot(page, 'legible-order-lines')
  })

  it('the stock-taking lines keep every title and figure on one line', async () => {
    const { page, baseUrl } = stage
    const { invetak } = await filled()
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/stock/invetak/create?type=edit&id=${invetak}`)
    await page.locator('.sheet-form .arco-table tbody tr').filter({ hasText: LONG.code }).waitFor()
    assert.deepEqual(await legibilityProblems(page, { scope: '.sheet-form' }), [])
    await screenshot(page, 'legible-stock-taking-lines')
  })

  it('the stock list shows 库存数量 clear of the fixed 操作 column, whose links keep one line each', async () => {
    const { page, baseUrl } = stage
    await filled()
    await page.goto(`${baseUrl}/index.html#/stock/index`)
    const table = page.locator('.stock-index .arco-table')
    await table.locator('tbody tr').filter({ hasText: GOODS.code }).waitFor()
    assert.deepEqual(await legibilityProblems(page, { scope: '.stock-index', inView: ['单位', '库存数量', '操作'] }), [])
    await screenshot(page, 'legible-stock-list')
  })

  // The column a clerk reads most on each list, in sight as the list opens, with nothing scrolled.
  for (const [path, column] of [
    ['/sales/orders/ordersList', '状态'],
    ['/sales/orders/refundList', '状态'],
    ['/purchase/orders/ordersList', '状态'],
    ['/purchase/orders/refundList', '状态'],
    ['/finance/transfer/index', '金额(元)'],
    ['/finance/receipt/index', '收款账户'],
    ['/finance/payment/index', '付款账户'],
    ['/stock/index', '库存总额'],
    ['/sales/report/index', '毛利率'],
  ]) {
    it(`${path} shows ${column} without scrolling sideways`, async () => {
      const { page, baseUrl } = stage
      await filled()
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#${path}`)
      await page.locator('.app-main .arco-table thead th').filter({ hasText: new RegExp(`^\\s*${column.replace(/[()]/g, '\\$&')}\\s*$`) }).waitFor()
      await page.waitForFunction(() => document.querySelector('.app-main .arco-table tbody tr') && !document.querySelector('.app-main .arco-spin-loading'))
      await keepView(page, 'legibility/columns', path.slice(1).replace(/\//g, '-'))
      assert.deepEqual(await legibilityProblems(page, { scope: '.app-main', inView: [column] }), [])
    })
  }

  // The detail tables draw a border round every cell: 序号 and every other title still read on one line.
  for (const [name, open] of [
    ['a sale’s settlements', async (page, baseUrl, { sale }) => {
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersDetail/${sale}`)
      await page.locator('.app-main .arco-tabs-tab').filter({ hasText: '结算记录' }).click()
      return '.settle-orders-table'
    }],
    ['a transfer’s lines', async (page, baseUrl) => {
      await openFirstDetail(page, `${baseUrl}/index.html?t=${Date.now()}#/stock/transfer/index`)
      return '.app-main .arco-card'
    }],
    ['a payment’s documents', async (page, baseUrl) => {
      await openFirstDetail(page, `${baseUrl}/index.html?t=${Date.now()}#/finance/payment/index`)
      return '.app-main .arco-card'
    }],
  ]) {
    it(`${name} keep 序号 on one line`, async () => {
      const { page, baseUrl } = stage
      const scope = await open(page, baseUrl, await filled())
      await page.locator(scope).locator('tbody tr').filter({ hasText: /^\s*1/ }).first().waitFor()
      assert.deepEqual(await legibilityProblems(page, { scope: '.app-main' }), [])
      await keepView(page, 'legibility/details', name)
    })
  }

  it('the customer and supplier dialogs keep 确定 in the window with the invoicing rows open', async () => {
    const { page, baseUrl } = stage
    for (const [path, button] of [['/store/index', '新增客户'], ['/supplier/index', '新增供应商']]) {
      await page.goto(`${baseUrl}/index.html?t=${Date.now()}#${path}`)
      await page.getByRole('button', { name: button }).click()
      const dialog = page.locator('.arco-modal').filter({ hasText: '开票信息' })
      await dialog.locator('.arco-form-item').filter({ hasText: '开票信息' }).locator('.arco-switch').click()
      await dialog.getByPlaceholder('请填写纳税识别号').waitFor()
      const ok = dialog.getByRole('button', { name: '确定' })
      await ok.waitFor()
      const box = await ok.boundingBox()
      assert.ok(box.y >= 0 && box.y + box.height <= 800, `${button}: 确定 at ${box.y}–${box.y + box.height}`)
      await keepView(page, 'legibility/dialogs', button)
      await dialog.getByRole('button', { name: '取消' }).click()
      await dialog.waitFor({ state: 'hidden' })
    }
  })

  it('the stock ledger names each movement’s specification and cuts or breaks no cell', async () => {
    const { page, baseUrl } = stage
    const { goods } = await filled()
    await page.goto(`${baseUrl}/index.html#/stock/goods/detail/${goods._id}`)
    await page.locator('.stock-goods-detail .arco-tabs-tab').filter({ hasText: '库存流水' }).click()
    const table = page.locator('.stock-goods-detail__tabs .arco-table').filter({ hasText: '出入库单号' })
    await table.locator('tbody tr').filter({ hasText: '蓝' }).waitFor()
    assert.deepEqual(await legibilityProblems(page, { scope: '.stock-goods-detail__tabs' }), [])
    await screenshot(page, 'legible-stock-ledger')
  })

  it('the goods form labels its per-SKU price rows', async () => {
    const { page, baseUrl } = stage
    const { goods } = await filled()
    await page.goto(`${baseUrl}/index.html#/goods/create?id=${goods._id}`)
    const table = page.locator('.sku-price-table').first()
    await table.locator('tbody tr').filter({ hasText: '蓝' }).waitFor()
    // clear of the form's sticky footer
    await table.evaluate((el) => el.scrollIntoView({ block: 'center' }))
    assert.deepEqual(await legibilityProblems(page, { scope: '.sku-price-table', inView: ['单品名称'] }), [])
  })

  it('the finance lists keep the simple state select at 96 px', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/finance/receipt/index`)
    const select = page.locator('.filter-orders__simple .arco-select-view').first()
    await select.waitFor()
    assert.equal(Math.round((await select.boundingBox()).width), 96)
  })

  it('draws emoji in colour', async () => {
    const { page } = stage
    const coloured = await page.evaluate(() => {
      const canvas = document.createElement('canvas')
      canvas.width = canvas.height = 48
      const context = canvas.getContext('2d')
      context.font = '40px sans-serif'
      context.textBaseline = 'top'
      context.fillText('🥤', 0, 0)
      const pixels = context.getImageData(0, 0, 48, 48).data
      for (let i = 0; i < pixels.length; i += 4) {
        const [r, g, b, a] = pixels.slice(i, i + 4)
        if (a > 0 && Math.max(Math.abs(r - g), Math.abs(g - b), Math.abs(r - b)) > 40) return true
      }
      return false
    })
    assert.ok(coloured, 'an emoji font draws 🥤')
  })
})
