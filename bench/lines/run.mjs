// Line table benchmark: builds bench/lines/ with the web app's Vite set-up, opens it in the
// machine's headless Chromium, loads a 500-line order and times one quantity change at a time:
// from leaving the quantity field until the line's new amount is laid out, then the totals.
// Prints p50/p90/max over BENCH_LINES_RUNS changes. Aim: p50 under 16 ms (one frame).
// BENCH_LINES_SHOT=file.png keeps a picture of the loaded table.
import { cp, mkdtemp, readFile, rm } from 'node:fs/promises'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = fileURLToPath(new URL('.', import.meta.url))
const repo = resolve(here, '../..')
const web = join(repo, 'web')
const RUNS = Number(process.env.BENCH_LINES_RUNS || 40)

const { build } = await import(join(web, 'node_modules/vite/dist/node/index.js'))
const vue = (await import(join(web, 'node_modules/@vitejs/plugin-vue/dist/index.mjs'))).default
const { chromium } = await import(join(web, 'node_modules/playwright-core/index.mjs'))

// The entry sits under web/node_modules/.cache so its bare imports resolve from web/.
const root = join(web, 'node_modules/.cache/bench-lines')
const out = await mkdtemp(join(tmpdir(), 'bench-lines-'))
await rm(root, { recursive: true, force: true })
await cp(here, root, { recursive: true, filter: (path) => !path.endsWith('.mjs') })
await build({
  root,
  base: './',
  logLevel: 'warn',
  configFile: false,
  plugins: [vue({ template: { transformAssetUrls: false } })],
  resolve: { alias: { '@': join(web, 'src'), '@catalog': join(repo, 'catalog') } },
  build: { outDir: out, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
})

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }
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
await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
const url = `http://127.0.0.1:${server.address().port}/index.html`

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
})
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } })
  page.on('pageerror', (error) => console.error('page error:', error.message))
  page.setDefaultTimeout(120000)
  await page.goto(url)
  console.error('bench page loaded; setting up 500 lines')
  await page.waitForFunction(() => window.bench)
  const setupMs = await page.evaluate(async () => {
    const start = performance.now()
    await window.bench.setup()
    return performance.now() - start
  })
  if (process.env.BENCH_LINES_SHOT) await page.screenshot({ path: process.env.BENCH_LINES_SHOT })
  const samples = []
  for (let i = 0; i < RUNS; i++) {
    const row = (i * 37) % 500
    samples.push(await page.evaluate(({ row, qty }) => window.bench.change(row, qty), { row, qty: 2 + (i % 9) }))
    await page.evaluate(() => new Promise((ok) => setTimeout(ok, 150))) // past the 100 ms change timer
  }
  const stat = (key) => {
    const sorted = samples.map((s) => s[key]).sort((a, b) => a - b)
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(2)
    return `p50 ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms`
  }
  console.log(`line table, 500 lines: load ${setupMs.toFixed(0)} ms`)
  console.log(`  one quantity change → line amount on screen: ${stat('lineMs')} (aim p50 < 16 ms)`)
  console.log(`  totals of 500 lines recomputed and shown:   ${stat('totalsMs')}`)
} finally {
  await browser.close()
  server.close()
  await rm(out, { recursive: true, force: true })
  await rm(root, { recursive: true, force: true })
}
