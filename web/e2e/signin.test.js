import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAction } from './support/actions.js'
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

  it('the demonstration clerk makes and saves a sale through the pages, to a customer and at a price the owner set', async () => {
    const { page, baseUrl } = stage
    await signIn(page, baseUrl, 'demo', 'vendalo2026')
    const prices = { price: 1250, bid_price: 800, market_price: 1500, min_price: 0 }
    const goods = { name: 'E2E店员可乐', code: 'E2ECLERK01', unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }], state: 1, ...prices }
    assert.ok(!(await callAction(page, 'goods/index/saveGoods', { goodsId: '', data: goods, version: 'v2' }))?.code)
    assert.ok((await callAction(page, 'store/index/saveStore', { storeId: '', data: { name: 'E2E老板的客户', state: 1 } }))?.data?._id)

    await signIn(page, baseUrl, 'demo-clerk', 'vendalo2026')
    await page.goto(`${baseUrl}/index.html?t=${Date.now()}#/sales/orders/ordersCreate`)
    const form = page.locator('.sales-orders-create')
    await form.locator('.qz-orders-goods-table').waitFor()
    const customer = form.locator('.sales-orders-create__customer')
    await customer.click()
    await page.locator('.arco-select-option:visible').filter({ hasText: 'E2E老板的客户' }).click()
    await form.getByRole('button', { name: '扫码录入' }).click()
    const scan = form.getByPlaceholder('请扫描商品编码或条形码')
    await scan.fill(goods.code)
    await scan.press('Enter')
    await page.locator('.arco-modal').filter({ hasText: '选择商品' }).getByRole('button', { name: '确认选择' }).click()
    await form.locator('.orders-fees__sums').getByText('总计金额：12.50').waitFor()
    await screenshot(page, 'sales-order-form-clerk')
    await page.getByRole('button', { name: '保存 (Ctrl+S)' }).click()
    await expectMessage(page, '保存成功')
    await page.waitForURL((url) => url.hash.startsWith('#/sales/orders/ordersDetail/'))
    const header = page.locator('.orders-detail__header')
    await header.getByText('客户:E2E老板的客户').waitFor()
    await header.getByText('待审核').waitFor()
    await page.locator('.orders-detail').getByText('总计金额：12.50').waitFor()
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
