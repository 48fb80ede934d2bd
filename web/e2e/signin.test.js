import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { startCloud } from './support/cloud.js'
import { openBrowser, screenshot } from './support/browser.js'
import { expectPath, fillLogin, openLogin } from './support/pages.js'

describe('password sign-in', () => {
  let cloud
  let browser

  before(async () => {
    cloud = await startCloud()
    browser = await openBrowser()
  })
  after(async () => {
    await browser?.close()
    await cloud?.stop()
  })

  it('shows the login page', async () => {
    const { page } = browser
    await openLogin(page, cloud.baseUrl)
    await page.getByText('还没有账号? 注册一个').waitFor()
    await screenshot(page, 'login')
  })

  it('a deep link without sign-in leads to the login page', async () => {
    const { page } = browser
    await page.goto(`${cloud.baseUrl}/index.html#/stock/index`)
    await expectPath(page, '/login')
  })

  it('the form refuses a password without a digit before any call', async () => {
    const { page } = browser
    await openLogin(page, cloud.baseUrl)
    const calls = []
    page.on('request', (request) => request.url().includes('/obj/uni-id-co/login') && calls.push(request))
    await fillLogin(page, 'demo-clerk', 'onlyletters')
    await page.getByText('输入密码格式不正确').waitFor()
    assert.equal(calls.length, 0)
  })

  it('wrong passwords bring up the image captcha', async () => {
    const { page } = browser
    await openLogin(page, cloud.baseUrl)
    const captchaInput = page.getByPlaceholder('验证码', { exact: true })
    for (let attempt = 0; attempt < 6 && !(await captchaInput.isVisible()); attempt += 1) {
      const answered = page.waitForResponse((response) => response.url().includes('/obj/uni-id-co/login'))
      await fillLogin(page, 'demo-clerk', 'wrong123')
      await answered
      await page.waitForTimeout(200)
    }
    await captchaInput.waitFor()
    const image = page.locator('.uni-captcha__image')
    await image.waitFor()
    assert.match(await image.getAttribute('src'), /^data:image\//)
    assert.equal(await captchaInput.inputValue(), '')
  })
})
