import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { screenshot } from './support/browser.js'
import { expectHome, expectMessage, expectPath, fillLogin, openLogin, signIn } from './support/pages.js'
import { setUpStage } from './support/stage.js'

describe('sign-in', () => {
  const stage = setUpStage()

  // Stands in for the phone app that scans and confirms the code.
  async function phoneReports(sceneId, report) {
    const response = await fetch(`${stage.baseUrl}/dev/scene/${sceneId}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(report),
    })
    assert.equal(response.status, 200)
  }

  it('shows the login page', async () => {
    const { page } = stage
    await openLogin(page, stage.baseUrl)
    await page.getByText('还没有账号? 注册一个').waitFor()
    await screenshot(page, 'login')
  })

  it('a deep link without sign-in leads to the login page', async () => {
    const { page } = stage
    await page.goto(`${stage.baseUrl}/index.html#/stock/index`)
    await expectPath(page, '/login')
  })

  it('the form refuses a password without a digit before any call', async () => {
    const { page } = stage
    await openLogin(page, stage.baseUrl)
    const calls = []
    page.on('request', (request) => request.url().includes('/obj/uni-id-co/login') && calls.push(request))
    await fillLogin(page, 'demo-clerk', 'onlyletters')
    await page.getByText('输入密码格式不正确').waitFor()
    assert.equal(calls.length, 0)
  })

  it('signs in by a QR code the phone confirms', async () => {
    const { page } = stage
    await openLogin(page, stage.baseUrl)
    const created = page.waitForResponse((response) => response.url().includes('/fn/pelor-app') &&
      response.request().postDataJSON()?.action === 'login/createWxAppLoginQrCode')
    await page.getByText('微信登录', { exact: true }).click()
    const { sceneId } = (await (await created).json()).data.data
    await page.getByAltText('登录二维码').waitFor()
    await page.getByText('打开微信，扫二维码登录').waitFor()

    await phoneReports(sceneId, { state: 1, username: 'demo' })
    await page.getByText('已扫描二维码，请确认').waitFor()
    await phoneReports(sceneId, { state: 9, username: 'demo' })
    await expectMessage(page, '登录成功')
    await expectHome(page)
  })

  it('a new sign-in as another user shows only that user and rights', async () => {
    const { page } = stage
    const menuTitles = () => page.locator('.arco-menu').first().innerText()
    await signIn(page, stage.baseUrl, 'demo', 'vendalo2026')
    await page.waitForFunction(() => document.querySelector('.header-right__name')?.textContent.trim())
    const ownerName = (await page.locator('.header-right__name').textContent()).trim()
    assert.match(await menuTitles(), /库存/)

    await signIn(page, stage.baseUrl, 'demo-clerk', 'vendalo2026')
    await page.waitForFunction(
      (owner) => {
        const name = document.querySelector('.header-right__name')?.textContent.trim()
        return name && name !== owner
      },
      ownerName,
    )
    assert.doesNotMatch(await menuTitles(), /库存/)
    assert.match(await menuTitles(), /销售/)
  })

  it('wrong passwords bring up the image captcha', async () => {
    const { page } = stage
    await openLogin(page, stage.baseUrl)
    const captchaInput = page.getByPlaceholder('验证码', { exact: true })
    for (let attempt = 0; attempt < 6 && !(await captchaInput.isVisible()); attempt += 1) {
      const answered = page.waitForResponse((response) => response.url().includes('/obj/uni-id-co/login'))
      await fillLogin(page, 'demo-clerk', 'wrong123')
      await answered
      await page.waitForTimeout(200)
    }
    await captchaInput.waitFor()
    // A blank box stands in for the image while it loads.
    const image = page.locator('img.uni-captcha__image')
    await image.waitFor()
    assert.match(await image.getAttribute('src'), /^data:image\//)
    assert.equal(await captchaInput.inputValue(), '')
  })
})
