// The progress bar finishes on timers that can outlive a test file's DOM and then fail
// the run from nowhere; no test looks at the bar, so every test gets a silent one.
import { vi } from 'vitest'

vi.mock('nprogress', () => {
  const bar = { configure: vi.fn(), start: vi.fn(), done: vi.fn(), set: vi.fn(), inc: vi.fn(), remove: vi.fn() }
  return { default: bar }
})
