// At the window's own size (1280×800) the main tables show their key columns readably: each
// checked cell is on screen and not covered by a fixed column, and its text is neither cut off nor
// broken over lines. Names with emoji are drawn in colour, not as boxes.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { screenshot } from './support/browser.js'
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

// What keeps the cells of the titled columns from being read; [] when nothing does. `inView`: the
// cells must be on screen as the page opens (no sideways scrolling).
function illegibleCells(table, titles, { inView = true } = {}) {
  return table.evaluate(
    (root, { titles, inView }) => {
      const problems = []
      const header = [...root.querySelectorAll('thead tr')].at(-1)
      const heads = [...header.children]
      // A text node broken over lines has line boxes at different heights.
      const broken = (node) => {
        const range = document.createRange()
        range.selectNodeContents(node)
        const tops = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => r.top)
        return tops.length > 1 && Math.max(...tops) - Math.min(...tops) > 2
      }
      const textNodes = (el) => {
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT)
        const nodes = []
        while (walker.nextNode()) if (walker.currentNode.textContent.trim()) nodes.push(walker.currentNode)
        return nodes
      }
      const BOXES = '.arco-table-th-title, .arco-table-td-content, .arco-link, .arco-select-view-value, .arco-table-cell, input'
      for (const title of titles) {
        const index = heads.findIndex((th) => th.textContent.trim() === title)
        if (index < 0) {
          problems.push(`${title}: no such column`)
          continue
        }
        const rows = [...root.querySelectorAll('tbody tr')].filter((tr) => tr.children.length === heads.length)
        const cells = [heads[index], ...rows.map((tr) => tr.children[index])]
        for (const cell of cells) {
          const value = [...cell.querySelectorAll('input')].map((input) => input.value).join('')
          const text = cell.textContent.trim() + value
          if (!text) continue
          const where = `${title}「${text}」`
          const box = cell.getBoundingClientRect()
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)
          if (inView && !(hit && cell.contains(hit))) problems.push(`${where}: out of sight`)
          for (const el of [cell, ...cell.querySelectorAll(BOXES)]) {
            if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible') problems.push(`${where}: cut off`)
          }
          if (textNodes(cell).some(broken)) problems.push(`${where}: broken over lines`)
        }
      }
      return [...new Set(problems)]
    },
    { titles, inView },
  )
}


describe('tables at the window size 1280×800', () => {
  let goods
  const stage = setUpStage(
    async ({ page, baseUrl }) => {
      await signIn(page, baseUrl, DEMO.username, DEMO.password)
      goods = await seed(page)
    },
    { viewport: { width: 1280, height: 800 } },
  )

  it('the order line table shows 单位, 单价 and 金额 whole', async () => {
    const { page, baseUrl } = stage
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
    assert.deepEqual(await illegibleCells(table, ['单位', '单价', '金额']), [])
    await screenshot(page, 'legible-order-lines')
  })

  it('the stock list shows 库存数量 clear of the fixed 操作 column, whose links keep one line each', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/stock/index`)
    const table = page.locator('.stock-index .arco-table')
    await table.locator('tbody tr').filter({ hasText: GOODS.code }).waitFor()
    assert.deepEqual(await illegibleCells(table, ['单位', '库存数量', '操作']), [])
    await screenshot(page, 'legible-stock-list')
  })

  it('the stock ledger names each movement’s specification and cuts or breaks no cell', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/stock/goods/detail/${goods._id}`)
    await page.locator('.stock-goods-detail .arco-tabs-tab').filter({ hasText: '库存流水' }).click()
    const table = page.locator('.stock-goods-detail__tabs .arco-table').filter({ hasText: '出入库单号' })
    await table.locator('tbody tr').filter({ hasText: '蓝' }).waitFor()
    const titles = ['序号', '业务日期', '出入库单号', '单品', '所属仓库', '关联业务', '入库量', '结余库存']
    assert.deepEqual(await illegibleCells(table, titles, { inView: false }), [])
    await screenshot(page, 'legible-stock-ledger')
  })

  it('the goods form labels its per-SKU price rows', async () => {
    const { page, baseUrl } = stage
    await page.goto(`${baseUrl}/index.html#/goods/create?id=${goods._id}`)
    const table = page.locator('.sku-price-table').first()
    await table.locator('tbody tr').filter({ hasText: '蓝' }).waitFor()
    // clear of the form's sticky footer
    await table.evaluate((el) => el.scrollIntoView({ block: 'center' }))
    assert.deepEqual(await illegibleCells(table, ['单品名称']), [])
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
