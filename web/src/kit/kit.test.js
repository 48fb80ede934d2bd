import { existsSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createPinia } from 'pinia'
import { mount, flushPromises } from '@vue/test-utils'
import '../../tests/helpers/arcoDom'
import LoginView from '@/views/login/index.vue'
import { FIRST_SCREEN_PARTS } from './first-screen'

const blank = defineComponent({ render: () => h('div') })

// Each case starts from a fresh module, so "loaded once" state does not leak between cases.
async function freshKit() {
  vi.resetModules()
  return import('./index')
}

function routerWith(paths) {
  return createRouter({ history: createMemoryHistory(), routes: paths.map((path) => ({ path, component: blank })) })
}

// Every case evaluates the kit afresh (seconds on a busy machine).
describe('component kit in two steps', { timeout: 60000 }, () => {
  let warn
  beforeEach(() => (warn = vi.spyOn(console, 'warn').mockImplementation(() => {})))
  afterEach(() => warn.mockRestore())

  const warnings = () => warn.mock.calls.map((call) => String(call[0]))

  it('the sign-in page draws with only the first screen parts', async () => {
    const { installFirstScreenKit } = await freshKit()
    const router = routerWith(['/login', '/'])
    router.push('/login')
    await router.isReady()
    mount(LoginView, {
      global: { plugins: [router, createPinia(), { install: (app) => installFirstScreenKit(app) }] },
      attachTo: document.body,
    })
    await flushPromises()
    expect(warnings().filter((text) => text.includes('Failed to resolve component'))).toEqual([])
  })

  it('the whole kit adds every other part once, without registering a part twice', async () => {
    const { installFirstScreenKit, loadWholeKit } = await freshKit()
    const app = createApp(blank)
    installFirstScreenKit(app)
    expect(app._context.components).toHaveProperty('AButton')
    expect(app._context.components).not.toHaveProperty('ATable')
    await Promise.all([loadWholeKit(), loadWholeKit()])
    expect(app._context.components).toHaveProperty('ATable')
    expect(app._context.components).toHaveProperty('IconPlus')
    expect(warnings().filter((text) => /already (been )?(registered|applied)/.test(text))).toEqual([])
  })

  it.each([
    ['/login', false],
    ['/home', true],
  ])('a navigation to %s waits for the whole kit: %s', async (path, waits) => {
    const kit = await freshKit()
    const app = createApp(blank)
    kit.installFirstScreenKit(app)
    const router = routerWith(['/login', '/home'])
    kit.setupKitLoading(router)
    await router.push(path)
    expect('ATable' in app._context.components).toBe(waits)
    // On the first screen the rest of the kit follows the user's first key or pointer press.
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }))
    await vi.waitFor(() => expect(app._context.components).toHaveProperty('ATable'), { timeout: 15000 })
    expect(warnings().filter((text) => /already (been )?(registered|applied)/.test(text))).toEqual([])
  })
})

describe("the first screen's share of the kit styles", () => {
  const kitFolder = resolve('node_modules/@arco-design/web-vue/es')
  const kebab = (name) => name.replace(/[A-Z]/g, (c, at) => (at ? '-' : '') + c.toLowerCase())
  // The style files a part names for itself (its folder's style/css.js), relative to the kit's es/.
  const ownStyles = (folder) => {
    const entry = join(kitFolder, folder, 'style/css.js')
    if (!existsSync(entry)) return []
    return [...readFileSync(entry, 'utf8').matchAll(/import "([^"]+)"/g)].map(([, path]) =>
      relative(kitFolder, resolve(dirname(entry), path)),
    )
  }

  it('holds the styles of every part the first screen registers', () => {
    const sheet = readFileSync(resolve('src/kit/first-screen.css'), 'utf8')
    const shared = new Set([...sheet.matchAll(/@import '@arco-design\/web-vue\/es\/([^']+)'/g)].map(([, path]) => path))
    const needed = FIRST_SCREEN_PARTS.flatMap((part) => ownStyles(kebab(part.name)))
    expect(needed).toContain('button/style/index.css')
    expect(needed.filter((path) => !shared.has(path))).toEqual([])
  })
})
