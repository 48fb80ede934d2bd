import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { expectHome, fillLogin, loginUrl } from './support/pages.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
// The kit's whole style sheet, which follows the first screen's share of it.
const WHOLE_SHEET = '**/static/css/arco-*.css'

// Holds the whole sheet's requests until released, so the page shows with the share alone.
async function holdWholeSheet(page) {
  const held = []
  let released = false
  await page.route(WHOLE_SHEET, (route) => (released ? route.continue() : held.push(route)))
  return {
    requested: () => held.length > 0,
    async release() {
      released = true
      await Promise.all(held.map((route) => route.continue()))
      await page.unroute(WHOLE_SHEET)
    },
  }
}

const wholeSheetApplied = (page) =>
  page.waitForFunction(() => document.getElementById('kit-style')?.sheet?.cssRules.length > 0)

// Every computed style of every element of the application and of its ::before and ::after boxes, once
// the page's animations have run out.
async function computedStyles(page) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState === 'finished'))
  return page.evaluate(() => {
    const styles = {}
    const elements = [...document.querySelectorAll('#app *')]
    elements.forEach((element, index) => {
      for (const pseudo of [null, '::before', '::after']) {
        const style = getComputedStyle(element, pseudo)
        const values = {}
        for (const name of style) values[name] = style.getPropertyValue(name)
        styles[`${index} ${element.tagName.toLowerCase()}.${element.className?.baseVal ?? element.className}${pseudo ?? ''}`] = values
      }
    })
    return styles
  })
}

describe('the kit styles in two steps', () => {
  const stage = setUpStage()

  it('the sign-in page draws the same with the first screen share as with the whole sheet', async () => {
    const { page, baseUrl } = stage
    const wholeSheet = await holdWholeSheet(page)
    await page.goto(loginUrl(baseUrl), { waitUntil: 'commit' })
    await page.getByPlaceholder('登录账号或手机号').waitFor()
    const withShare = await computedStyles(page)
    assert.ok(!wholeSheet.requested(), 'a sign-in page nobody touches does not load the whole kit')
    await page.keyboard.press('Shift')
    await page.waitForFunction(() => document.getElementById('kit-style')?.hasAttribute('href'))
    await wholeSheet.release()
    await wholeSheetApplied(page)
    const withWhole = await computedStyles(page)
    assert.deepEqual(Object.keys(withShare), Object.keys(withWhole))
    for (const key of Object.keys(withShare)) assert.deepEqual(withShare[key], withWhole[key], key)
  })

  it('another page waits for the whole sheet, which cascades between the share and our styles', async () => {
    const { page, baseUrl } = stage
    const wholeSheet = await holdWholeSheet(page)
    const kitLoaded = page.waitForResponse((response) => /\/static\/js\/whole-/.test(response.url()))
    await page.goto('about:blank')
    await page.goto(loginUrl(baseUrl), { waitUntil: 'commit' })
    await page.getByPlaceholder('登录账号或手机号').waitFor()
    // Notes how much of the whole sheet has applied when the home page's menu first shows.
    await page.evaluate(() => {
      const observer = new MutationObserver(() => {
        if (!document.querySelector('.arco-menu')) return
        window.wholeSheetRulesAtHome = document.getElementById('kit-style').sheet?.cssRules.length ?? 0
        observer.disconnect()
      })
      observer.observe(document.body, { childList: true, subtree: true })
    })
    const routesLoaded = page.waitForResponse((response) => response.request().postData()?.includes('getUserRoutes'))
    await fillLogin(page, DEMO.username, DEMO.password)
    // The sign-in has loaded the route tree and the rest of the kit's code is in: nothing but
    // the sheet holds the home page back now.
    await Promise.all([routesLoaded, kitLoaded])
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
    await wholeSheet.release()
    await expectHome(page)
    assert.ok((await page.evaluate(() => window.wholeSheetRulesAtHome)) > 0, 'the home page showed before the whole sheet')
    const sheets = await page.evaluate(() =>
      [...document.querySelectorAll('link[rel="stylesheet"]')].map((link) => ({
        id: link.id,
        href: link.getAttribute('href'),
        rules: link.sheet?.cssRules.length ?? 0,
      })),
    )
    const at = (test) => sheets.findIndex(test)
    const share = at((sheet) => sheet.href?.includes('/kit-first-screen-'))
    const whole = at((sheet) => sheet.id === 'kit-style')
    const ours = at((sheet) => sheet.href?.includes('/index-'))
    assert.ok(share >= 0 && share < whole && whole < ours, JSON.stringify(sheets))
  })
})
