import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { screenshot } from './support/browser.js'
import { chooseFromHoverMenu, companyInHeader, expectPath, signIn, storedCompanyId } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }

async function expectCompany(page, name) {
  await page.waitForFunction((text) => document.querySelector('.header-right__company')?.textContent.trim() === text, name)
}

// The tab bar follows a route change a render later: waits until it shows `titles`, among others or
// `exactly` those.
async function expectTabs(page, titles, { exactly = false } = {}) {
  const shows = ({ titles, exactly }) => {
    const shown = [...document.querySelectorAll('.tabs .arco-tabs-tab')].map((tab) => tab.textContent.trim())
    return exactly ? shown.join('\n') === titles.join('\n') : titles.every((title) => shown.includes(title))
  }
  await page.waitForFunction(shows, { titles, exactly })
}

describe('signed-in session', () => {
  const stage = setUpStage(({ page, baseUrl }) => signIn(page, baseUrl, DEMO.username, DEMO.password))

  it('switches to the other company everywhere', async () => {
    const { page } = stage
    await expectCompany(page, '演示公司')
    const before = await storedCompanyId(page)

    await companyInHeader(page).click()
    await page.locator('.comp-nav').getByText('我加入的').click()
    // The page reloads right after the notice, so it is recorded as it appears.
    await page.evaluate(() =>
      new MutationObserver(() => {
        if ([...document.querySelectorAll('.arco-message')].some((m) => m.textContent.includes('切换成功')))
          sessionStorage.setItem('e2e-notice', '切换成功')
      }).observe(document.body, { childList: true, subtree: true }),
    )
    const reloaded = page.waitForEvent('load')
    await page.locator('.comp-nav__item').filter({ hasText: '演示分公司' }).click()
    await reloaded
    await expectCompany(page, '演示分公司')

    assert.equal(await page.evaluate(() => sessionStorage.getItem('e2e-notice')), '切换成功')
    const after = await storedCompanyId(page)
    assert.ok(after)
    assert.notEqual(after, before)
    await page.locator('.arco-menu').first().waitFor()
  })

  it('opens pages as tabs and closes all but home', async () => {
    const { page } = stage
    const pages = [
      ['/sales/orders/ordersList', '销售单据'],
      ['/stock/index', '库存查询'],
      ['/goods/index', '商品信息'],
    ]
    for (const [path] of pages) {
      await page.goto(`${stage.baseUrl}/index.html#${path}`)
      await expectPath(page, path)
    }
    await expectTabs(page, pages.map(([, title]) => title))

    await chooseFromHoverMenu(page, page.locator('.tabs__more'), '关闭全部')
    await expectPath(page, '/home')
    await expectTabs(page, ['首页'], { exactly: true })
  })

  it('changes the nickname on the account page, and the header follows', async () => {
    const { page } = stage
    await chooseFromHoverMenu(page, page.locator('.header-right__user'), '账号信息')
    await expectPath(page, '/user/account')
    const page_ = page.locator('.account-page')
    await page_.getByText('demo', { exact: true }).waitFor()
    await screenshot(page, 'account')

    await page_.getByText('更改昵称').click()
    const popover = page.locator('.arco-popover-popup-content').filter({ hasText: '更改用户昵称' })
    await popover.getByPlaceholder('请填写用户昵称').fill('老板娘')
    await popover.getByRole('button', { name: '确定' }).click()
    await page.locator('.arco-message').filter({ hasText: '操作成功' }).first().waitFor()
    await page_.getByText('老板娘', { exact: true }).waitFor()
    await page.waitForFunction(() => document.querySelector('.header-right__name')?.textContent.trim() === '老板娘')
  })

  it('after losing membership of the stored company the user can still switch company', async () => {
    const { page } = stage
    await page.evaluate(() => localStorage.setItem('uni_company_id', 'ffffffffffffffffffffffff'))
    await page.reload()
    await expectPath(page, '/403')
    await page.getByRole('button', { name: '切换商户' }).click()
    const reloaded = page.waitForEvent('load')
    await page.locator('.comp-nav__item').filter({ hasText: '演示公司' }).first().click()
    await reloaded
    await page.getByRole('button', { name: /返回首页/ }).click()
    await expectPath(page, '/home')
    await expectCompany(page, '演示公司')
    assert.notEqual(await storedCompanyId(page), 'ffffffffffffffffffffffff')
  })

  it('logs out to the login page, after which a deep link needs a sign-in again', async () => {
    const { page } = stage
    await chooseFromHoverMenu(page, page.locator('.header-right__user'), '退出登录')
    await page.locator('.arco-modal').filter({ hasText: '确认退出登录？' }).getByRole('button', { name: '确定' }).click()
    await expectPath(page, '/login')
    assert.equal(await page.evaluate(() => localStorage.getItem('uni_id_token')), null)

    await page.goto(`${stage.baseUrl}/index.html#/stock/index`)
    await expectPath(page, '/login')
  })
})
