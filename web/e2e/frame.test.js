import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { expectPath, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
// A page with a second-level menu, so the side bar is at its widest beside the header.
const DEEP_PAGE = '/sales/orders/ordersList'

// Where the header's parts are: every tool inside the window and the header bar, and the
// breadcrumb (where shown) ending before the first tool.
function headerGeometry(page) {
  return page.evaluate(() => {
    const box = (el) => el.getBoundingClientRect()
    const bar = document.querySelector('.header-right').closest('.header-bar')
    const tools = [...document.querySelector('.header-right').children].filter((el) => box(el).width > 0)
    const crumbs = document.querySelector('.app-header__crumbs')
    return {
      viewport: window.innerWidth,
      bar: { left: box(bar).left, right: box(bar).right },
      tools: tools.map((el) => ({ name: el.className, left: box(el).left, right: box(el).right })),
      crumbsRight: crumbs && box(crumbs).width > 0 ? box(crumbs).right : null,
    }
  })
}

const settingsButton = (page) => page.locator('.header-right button:has(.arco-icon-settings)')
const drawer = (page) => page.locator('.arco-drawer').filter({ hasText: '主题配置' })

describe('frame at every window width', () => {
  const stage = setUpStage(async ({ page, baseUrl }) => {
    await signIn(page, baseUrl, DEMO.username, DEMO.password)
    await page.goto(`${baseUrl}/index.html#${DEEP_PAGE}`)
    await expectPath(page, DEEP_PAGE)
  })

  it('keeps the header tools inside the window in each layout, down to the minimum width', async () => {
    const { page } = stage
    for (const layout of ['left', 'mix', 'top']) {
      await page.evaluate((value) => {
        const app = JSON.parse(localStorage.getItem('app') || '{}')
        localStorage.setItem('app', JSON.stringify({ ...app, layout: value }))
      }, layout)
      await page.reload()
      await page.locator('.header-right').waitFor()
      for (const width of [700, 769, 775, 800, 812, 849, 900, 1024, 1280]) {
        await page.setViewportSize({ width, height: 800 })
        await page.waitForTimeout(50)
        const geometry = await headerGeometry(page)
        const where = `${layout} layout at ${width} px`
        for (const tool of geometry.tools) {
          assert.ok(tool.right <= Math.min(geometry.viewport, geometry.bar.right) + 0.5, `${tool.name} leaves the header (${where})`)
          assert.ok(tool.left >= geometry.bar.left - 0.5, `${tool.name} spills over the header's start (${where})`)
        }
        if (geometry.crumbsRight !== null)
          assert.ok(geometry.crumbsRight <= geometry.tools[0].left + 0.5, `the tools cover the breadcrumb (${where})`)
      }
    }
    await page.setViewportSize({ width: 1440, height: 900 })
  })

  it('keeps the settings drawer open while the layouts are tried one after another', async () => {
    const { page } = stage
    await settingsButton(page).click()
    await drawer(page).waitFor()
    for (const layout of ['mix', 'top', 'left']) {
      await drawer(page).locator(`.setting__layout--${layout}`).click()
      await page.waitForTimeout(300)
      assert.ok(await drawer(page).isVisible(), `the drawer closed on choosing ${layout}`)
      assert.equal(await drawer(page).locator(`.setting__layout--${layout} .setting__check`).count(), 1)
    }
  })
})
