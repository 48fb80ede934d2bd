import { afterEach, vi } from 'vitest'
import { enableAutoUnmount } from '@vue/test-utils'

// The progress bar finishes on timers that can outlive a test file's DOM and then fail
// the run from nowhere; no test looks at the bar, so every test gets a silent one.
vi.mock('nprogress', () => {
  const bar = { configure: vi.fn(), start: vi.fn(), done: vi.fn(), set: vi.fn(), inc: vi.fn(), remove: vi.fn() }
  return { default: bar }
})

// A component left mounted can re-render (a message's leave transition, say) after its file's
// DOM is gone and fail the run from nowhere: every test unmounts what it mounted.
enableAutoUnmount(afterEach)
