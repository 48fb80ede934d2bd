// Print bench: builds bench/print/ with the web app's Vite set-up, opens it in the machine's
// headless Chromium and times preview-to-PDF of a 100-line sales order (about 3 A4 pages): the
// rendering with the A4 template, then every page captured and put into a PDF. Prints the median
// over BENCH_PRINT_RUNS runs (aim under 1.5 s) and the page's JavaScript heap and DOM nodes before
// and after 20 more exports, each after a garbage collection (aim: back within 10 % of the start).
import { loadavg } from 'node:os'
import { fileURLToPath } from 'node:url'
import { openBenchPage } from '../page.mjs'

const RUNS = Number(process.env.BENCH_PRINT_RUNS || 10)
const EXPORTS = 20

const { page, close } = await openBenchPage(fileURLToPath(new URL('.', import.meta.url)), 'print', { viewport: { width: 1280, height: 800 } })
try {
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Performance.enable')
  const memory = async () => {
    await cdp.send('HeapProfiler.collectGarbage')
    const { metrics } = await cdp.send('Performance.getMetrics')
    const of = (name) => metrics.find((m) => m.name === name)?.value ?? 0
    return { heap: of('JSHeapUsedSize'), nodes: of('Nodes') }
  }
  const once = () => page.evaluate(() => window.bench.previewToPdf())

  const first = await once() // loads the designer library and the capture code
  const samples = []
  for (let i = 0; i < RUNS; i++) samples.push(await once())
  const start = await memory()
  for (let i = 0; i < EXPORTS; i++) await once()
  const end = await memory()

  const sorted = samples.map((s) => s.ms).sort((a, b) => a - b)
  const median = sorted[Math.floor(sorted.length / 2)]
  const mb = (bytes) => (bytes / 1048576).toFixed(1)
  const growth = ((end.heap - start.heap) / start.heap) * 100
  console.log(`print preview to PDF, 100-line sales order (${first.pages} A4 pages, PDF ${(first.bytes / 1024).toFixed(0)} KB), load ${loadavg()[0].toFixed(1)}`)
  console.log(`  first run (library loading): ${first.ms.toFixed(0)} ms`)
  console.log(`  median of ${RUNS}: ${median.toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms (aim median < 1500 ms)`)
  console.log(`  JS heap after GC: ${mb(start.heap)} MB → ${mb(end.heap)} MB after ${EXPORTS} exports (${growth >= 0 ? '+' : ''}${growth.toFixed(1)} %, aim within 10 %); DOM nodes ${start.nodes} → ${end.nodes}`)
} finally {
  await close()
}
