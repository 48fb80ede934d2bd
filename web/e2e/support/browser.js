// Headless Chromium of the machine (never a downloaded one) on a fresh profile.
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'
import { REPO } from './cloud.js'

const CHROMIUM = process.env.CHROMIUM_BIN || '/usr/bin/chromium'
const ARTIFACTS = join(REPO, 'web/e2e/artifacts')
const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

// `timezoneId` puts the browser in another zone than the machine's (e.g. the company's, Asia/Shanghai);
// `viewport` another size than the default 1440×900 (the desktop window opens at 1280×800).
export async function openBrowser({ timezoneId, viewport = { width: 1440, height: 900 } } = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'vendalo-e2e-profile-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    locale: 'zh-CN',
    viewport,
    ...(timezoneId ? { timezoneId } : {}),
  })
  context.setDefaultTimeout(15000)
  const page = context.pages()[0] ?? (await context.newPage())
  return {
    page,
    async close() {
      await context.close()
      await rm(profile, { recursive: true, force: true })
    },
  }
}

// Waits until passing notices have gone, so the picture shows the page itself.
export async function screenshot(page, name) {
  await page.waitForFunction(() => !document.querySelector('.arco-message'), null, { timeout: 10000 })
  await page.waitForTimeout(300)
  await mkdir(ARTIFACTS, { recursive: true })
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`), fullPage: true })
}
