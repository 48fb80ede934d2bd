// Steps on the page shared by the flows.
import assert from 'node:assert/strict'

export const loginUrl = (baseUrl) => `${baseUrl}/index.html#/login`

// A fresh login page; going to the very URL shown would not rebuild it.
export async function openLogin(page, baseUrl) {
  if (page.url() === loginUrl(baseUrl)) await page.reload()
  else await page.goto(loginUrl(baseUrl))
  await page.getByPlaceholder('登录账号或手机号').waitFor()
}

export async function fillLogin(page, username, password) {
  await page.getByPlaceholder('登录账号或手机号').fill(username)
  await page.getByPlaceholder('登录密码').fill(password)
  await page.getByRole('button', { name: '登录', exact: true }).click()
}

export async function expectMessage(page, text) {
  await page.locator('.arco-message').filter({ hasText: text }).first().waitFor()
}

// A failure the request layer shows as a notification: a text too long for a message.
export async function expectNotice(page, text) {
  await page.locator('.arco-notification').filter({ hasText: text }).first().waitFor()
}

// Opens a select and takes the option from the list this click opened, once it is the only one
// shown: the list of a picker used just before may still be fading out with the same options. A
// click that lands while its dialog is still opening leaves the list shut, so it is clicked again.
// `name` is the option's whole text, or a pattern of it.
export async function pickOption(page, trigger, name) {
  const oneListShown = () => [...document.querySelectorAll('.arco-select-dropdown')].filter((list) => list.checkVisibility()).length === 1
  for (let attempt = 1; ; attempt++) {
    await trigger.click()
    try {
      await page.waitForFunction(oneListShown, null, { timeout: 5000 })
      break
    } catch (error) {
      if (attempt === 3) throw error
    }
  }
  const hasText = name instanceof RegExp ? name : new RegExp(`^${name}$`)
  await page.locator('.arco-select-dropdown:visible .arco-select-option').filter({ hasText }).first().click()
}

// Hovers a menu's trigger and clicks an entry of the menu that opens. A hover that lands while the
// trigger is still moving (a tab bar growing, a row re-rendering) opens nothing, so it is tried again
// from outside the trigger.
export async function chooseFromHoverMenu(page, trigger, entry) {
  const option = page.locator('.arco-dropdown-option:visible').filter({ hasText: entry }).first()
  for (let attempt = 1; ; attempt++) {
    await trigger.hover()
    try {
      await option.waitFor({ timeout: 5000 })
      break
    } catch (error) {
      if (attempt === 3) throw error
      await page.mouse.move(0, 0)
    }
  }
  await option.click()
}

export async function expectHome(page) {
  await page.waitForURL(/#\/home$/)
  await page.locator('.arco-menu .arco-menu-inline, .arco-menu .arco-menu-item').first().waitFor()
}

export async function signIn(page, baseUrl, username, password) {
  await openLogin(page, baseUrl)
  await fillLogin(page, username, password)
  await expectMessage(page, '登录成功')
  await expectHome(page)
}

export const companyInHeader = (page) => page.locator('.header-right__company')

export async function storedCompanyId(page) {
  return page.evaluate(() => localStorage.getItem('uni_company_id'))
}

export async function expectPath(page, path) {
  await page.waitForURL((url) => url.hash.split('?')[0] === `#${path}`)
  assert.equal(new URL(page.url()).hash.split('?')[0], `#${path}`)
}
