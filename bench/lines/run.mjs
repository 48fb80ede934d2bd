// Line table benchmark: builds bench/lines/ with the web app's Vite set-up, opens it in the
// machine's headless Chromium, loads a 500-line order and times one quantity change at a time:
// from leaving the quantity field until the line's new amount is laid out, then the totals.
// Prints p50/p90/max over BENCH_LINES_RUNS changes. Aim: p50 under 16 ms (one frame).
// BENCH_LINES_SHOT=file.png keeps a picture of the loaded table.
import { fileURLToPath } from 'node:url'
import { openBenchPage } from '../page.mjs'

const RUNS = Number(process.env.BENCH_LINES_RUNS || 40)

const { page, close } = await openBenchPage(fileURLToPath(new URL('.', import.meta.url)), 'lines')
try {
  console.error('bench page loaded; setting up 500 lines')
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
  await close()
}
