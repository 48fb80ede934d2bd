// A member whose role holds only the codes that look (menus, lists, reports, as the back end's own
// action table leaves them) walks every page of his menu over a company with a record on every list:
// no page asks the back end for something it refuses him, no enabled control offers what his codes do
// not allow, and no 更多 menu opens empty.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAction, rowsOf } from './support/actions.js'
import { fillEveryList } from './support/filledCompany.js'
import { keepView, trackRequests, walkMenu, withoutPageFades } from './support/legibility.js'
import { signIn } from './support/pages.js'
import { queryCodes, refusedWords } from './support/rights.js'
import { setUpStage } from './support/stage.js'

const DEMO = { username: 'demo', password: 'vendalo2026' }
const LOOKER = { name: '查账员', telephone: '13800001111', username: 'looker01', password: 'look2026' }
// Rights set on the member himself that only widen what he sees.
const SEEING_RIGHTS = ['query-orders-all', 'query-store-all', 'all-wh', 'all-price']

async function made(page, action, data) {
  const answer = await callAction(page, action, data)
  assert.equal(answer?.code, 0, `${action}: ${JSON.stringify(answer)}`)
  return answer.data
}

async function makeLooker(page, codes) {
  await made(page, 'organization/role/save', { id: '', data: { name: '只读查账', remark: '', state: 1, permissions: codes } })
  const role = rowsOf(await callAction(page, 'organization/role/list', { pageNo: 1, pageSize: 100 })).find((row) => row.name === '只读查账')
  await made(page, 'organization/member/save', {
    id: '',
    data: { name: LOOKER.name, telephone: LOOKER.telephone, state: 1, role_ids: [role._id], permissions: SEEING_RIGHTS },
  })
  const member = rowsOf(await callAction(page, 'organization/member/list', { pageNo: 1, pageSize: 100 })).find((row) => row.name === LOOKER.name)
  await made(page, 'organization/member/updateAccount', { id: member._id, data: { type: 'account', username: LOOKER.username, password: LOOKER.password } })
}

// The back end's refusals of what the page asked, as "action → code".
function trackRefusals(page) {
  const refused = []
  page.on('response', async (response) => {
    if (!response.url().includes('fn/pelor-app')) return
    const body = await response.json().catch(() => null)
    if (body?.data?.code === 403) refused.push(JSON.parse(response.request().postData() ?? '{}').action)
  })
  return refused
}

// Texts of the enabled controls in `scope` that carry one of `words`.
function offeredControls(page, scope, words) {
  return page.evaluate(
    ({ scope, words }) => {
      const controls = [...document.querySelectorAll(`${scope} :is(button, .arco-link, .arco-dropdown-option, .arco-dropdown-option-content)`)]
      const enabled = (el) => !el.disabled && !el.closest('.arco-btn-disabled, .arco-link-disabled, .arco-dropdown-option-disabled, [disabled]')
      return controls
        .filter((el) => el.checkVisibility() && enabled(el))
        .map((el) => el.innerText.replace(/\s+/g, ''))
        .filter((text) => words.some((word) => text.includes(word)))
    },
    { scope, words },
  )
}

// Opens each row's 更多 menu (the first rows) and answers the problems found in them.
async function menuProblems(page, words) {
  const problems = []
  const triggers = page.locator('.app-main .arco-table-body .arco-link').filter({ hasText: /^更多/ })
  const count = Math.min(await triggers.count(), 3)
  for (let i = 0; i < count; i++) {
    await triggers.nth(i).hover()
    const popup = page.locator('.arco-trigger-popup:visible .arco-dropdown').last()
    await popup.waitFor()
    const entries = (await popup.locator('.arco-dropdown-option:not(.arco-dropdown-option-disabled)').count()) + (await popup.locator('.arco-dropdown-option.arco-dropdown-option-has-suffix').count())
    if (!entries) problems.push(`row ${i + 1}: 更多 opens an empty menu`)
    for (const text of await offeredControls(page, '.arco-trigger-popup', words)) problems.push(`row ${i + 1}: 更多 › ${text}`)
    await page.mouse.move(0, 0)
    await popup.waitFor({ state: 'hidden' })
  }
  return problems
}

describe('a member who may only look', () => {
  const codes = queryCodes()
  const words = refusedWords(codes)
  let openRequests
  let refused
  const stage = setUpStage(
    async ({ page, baseUrl }) => {
      openRequests = trackRequests(page)
      refused = trackRefusals(page)
      await signIn(page, baseUrl, DEMO.username, DEMO.password)
      await fillEveryList(page)
      await makeLooker(page, codes)
      await page.evaluate(() => localStorage.clear())
      await signIn(page, baseUrl, LOOKER.username, LOOKER.password)
      await withoutPageFades(page)
      await page.reload()
    },
    { viewport: { width: 1280, height: 800 } },
  )

  it('is offered nothing on any page of his menu that the back end would refuse him', async () => {
    const { page } = stage
    const problems = {}
    const titles = []
    refused.length = 0
    await walkMenu(page, openRequests, async (page, { title, path }) => {
      titles.push(title)
      const found = [...(await offeredControls(page, '.app-main', words)), ...(await menuProblems(page, words)), ...refused.splice(0).map((action) => `asked ${action}: 403`)]
      if (found.length) problems[`${title} ${path}`] = found
      await keepView(page, 'member-rights', `${String(titles.length).padStart(2, '0')}-${title.replace(/\//g, '-')}`)
    })
    // Every group the codes open was walked, down to its last list.
    for (const title of ['销售-销售单据', '进货-供应商', '库存-库存查询', '商品-商品信息', '客户-客户管理', '财务-收支科目', '物流-寄件地址']) {
      assert.ok(titles.includes(title), `${title} in ${titles.join(', ')}`)
    }
    assert.deepEqual(problems, {})
  })
})
