import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { SMS_TEST_CODE } from './support/cloud.js'
import { screenshot } from './support/browser.js'
import { companyInHeader, expectHome, expectMessage, openLogin, storedCompanyId } from './support/pages.js'
import { setUpStage } from './support/stage.js'

describe('self-registration', () => {
  const stage = setUpStage()

  it('registers a business, shows its login once and signs in with it', async () => {
    const { page } = stage
    const mobile = `139${String(Date.now()).slice(-8)}`
    await openLogin(page, stage.baseUrl)
    await page.getByText('还没有账号? 注册一个').click()
    const dialog = page.locator('.arco-modal').filter({ hasText: '账号注册' })
    await dialog.getByPlaceholder('请输入企业或商户名称').fill('测试商贸')
    await dialog.getByPlaceholder('请输入联系人姓名').fill('李四')
    await dialog.getByPlaceholder('请输入手机号码').fill(mobile)
    await dialog.getByPlaceholder('请输入手机号码').blur()
    await dialog.getByText('校验通过, 该手机号码可以注册').waitFor()

    await dialog.getByRole('button', { name: '发送短信验证码' }).click()
    const code = dialog.getByPlaceholder('填入手机验证码')
    await page.waitForFunction(
      (el) => el.value !== '' || [...document.querySelectorAll('button')].some((b) => b.textContent.includes('重新发送')),
      await code.elementHandle(),
    )
    if ((await code.inputValue()) === '') await code.fill(SMS_TEST_CODE)

    await dialog.getByRole('button', { name: '确定' }).click()
    await dialog.getByText('账号注册成功').waitFor()
    const username = (await dialog.getByTestId('register-username').textContent()).trim()
    const password = (await dialog.getByTestId('register-password').textContent()).trim()
    assert.ok(username.length > 0)
    assert.ok(password.length > 0)
    await dialog.getByText(mobile).waitFor()

    await dialog.getByRole('button', { name: '确定' }).click()
    await expectMessage(page, '登录成功')
    await expectHome(page)
    await page.waitForFunction(() => document.querySelector('.header-right__company')?.textContent.includes('测试商贸'))
    assert.equal((await companyInHeader(page).textContent()).trim(), '测试商贸')
    assert.ok(await storedCompanyId(page))
    await screenshot(page, 'home')
  })
})
