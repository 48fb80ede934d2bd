// Designer bench: builds bench/designer/ with the web app's Vite set-up, opens it in the machine's
// headless Chromium at 1280×800 and times the template designer opening a 3-page template (aim
// under 1 s): the median over BENCH_DESIGNER_RUNS openings after a first one that loads the library.
import { loadavg } from 'node:os'
import { fileURLToPath } from 'node:url'
import { openBenchPage } from '../page.mjs'

const RUNS = Number(process.env.BENCH_DESIGNER_RUNS || 10)

const { page, close } = await openBenchPage(fileURLToPath(new URL('.', import.meta.url)), 'designer', { viewport: { width: 1280, height: 800 } })
try {
  const once = () => page.evaluate(() => window.bench.open())
  const first = await once()
  const samples = []
  for (let i = 0; i < RUNS; i++) samples.push(await once())
  const sorted = samples.map((s) => s.ms).sort((a, b) => a - b)
  const median = sorted[Math.floor(sorted.length / 2)]
  console.log(`template designer opening a ${first.pages}-page template (${first.elements} elements drawn), load ${loadavg()[0].toFixed(1)}`)
  console.log(`  first opening (library loading): ${first.ms.toFixed(0)} ms`)
  console.log(`  median of ${RUNS}: ${median.toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms (aim < 1000 ms)`)
} finally {
  await close()
}
