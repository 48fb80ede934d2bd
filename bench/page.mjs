// The browser benches' shared start: builds a bench folder (index.html, main.js) with the web app's
// Vite set-up, serves it on a free port and opens it in the machine's headless Chromium.
// `openBenchPage(folder, name)` resolves to `{ page, close }`.
import { cp, mkdtemp, readFile, rm } from 'node:fs/promises'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const repo = resolve(fileURLToPath(new URL('.', import.meta.url)), '..')
const web = join(repo, 'web')
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }

async function buildFolder(folder, name) {
  const { build } = await import(join(web, 'node_modules/vite/dist/node/index.js'))
  const vue = (await import(join(web, 'node_modules/@vitejs/plugin-vue/dist/index.mjs'))).default
  // The entry sits under web/node_modules/.cache so its bare imports resolve from web/.
  const root = join(web, `node_modules/.cache/bench-${name}`)
  const out = await mkdtemp(join(tmpdir(), `bench-${name}-`))
  await rm(root, { recursive: true, force: true })
  await cp(folder, root, { recursive: true, filter: (path) => !path.endsWith('.mjs') })
  await build({
    root,
    base: './',
    logLevel: 'warn',
    configFile: false,
    plugins: [vue({ template: { transformAssetUrls: false } })],
    resolve: { alias: { '@': join(web, 'src'), '@catalog': join(repo, 'catalog') } },
    build: { outDir: out, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
  })
  return { root, out }
}

function serve(out) {
  const server = createServer(async (req, res) => {
    try {
      const path = join(out, decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html')
      if (!path.startsWith(out)) throw new Error('outside')
      const body = await readFile(path.endsWith('/') ? join(path, 'index.html') : path)
      res.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' }).end(body)
    } catch {
      res.writeHead(404).end()
    }
  })
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)))
}

export async function openBenchPage(folder, name, { viewport = { width: 1440, height: 900 } } = {}) {
  const { chromium } = await import(join(web, 'node_modules/playwright-core/index.mjs'))
  const { root, out } = await buildFolder(folder, name)
  const server = await serve(out)
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  })
  const page = await browser.newPage({ viewport })
  page.on('pageerror', (error) => console.error('page error:', error.message))
  page.setDefaultTimeout(120000)
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`)
  await page.waitForFunction(() => window.bench)
  return {
    page,
    async close() {
      await browser.close()
      server.close()
      await rm(out, { recursive: true, force: true })
      await rm(root, { recursive: true, force: true })
    },
  }
}
