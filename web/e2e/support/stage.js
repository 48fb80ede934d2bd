// Every flow gets its own back end on a fresh data folder and its own browser
// profile, started before its tests and torn down after them.
import { after, before } from 'node:test'
import { startCloud } from './cloud.js'
import { openBrowser } from './browser.js'

// Registers the hooks in the calling describe block; `prepare` runs once both
// are up. The getters are read inside tests, after the hooks have run. `browserOptions` go to openBrowser;
// `store` picks the back end's database ('sqlite' or 'postgres', see stores()).
export function setUpStage(prepare, browserOptions = {}, { store = 'sqlite' } = {}) {
  let cloud
  let browser
  const stage = {
    get page() {
      return browser.page
    },
    get baseUrl() {
      return cloud.baseUrl
    },
    // The back end's data folder: a flow may read what was stored (SQLite, `vendalo.db`).
    get dataDir() {
      return cloud.dataDir
    },
    get store() {
      return cloud.store
    },
    // Writes a row straight into the back end's database, whichever the store.
    insertRow(table, row) {
      return cloud.insertRow(table, row)
    },
    // What the back end wrote to its log so far (codes it "sent", say).
    get output() {
      return cloud.output.join('')
    },
  }

  before(async () => {
    cloud = await startCloud({ store })
    browser = await openBrowser(browserOptions)
    await prepare?.(stage)
  })
  after(async () => {
    await browser?.close()
    await cloud?.stop()
  })
  return stage
}
