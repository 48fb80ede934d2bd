import { afterEach, describe, expect, it, vi } from 'vitest'
import { trackPageVisibility } from './page-visibility'

describe('trackPageVisibility', () => {
  let stop
  afterEach(() => {
    stop?.()
    vi.restoreAllMocks()
  })

  function setVisibility(state) {
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(state)
    document.dispatchEvent(new Event('visibilitychange'))
  }

  it('marks the root while hidden and clears the mark when shown or stopped', () => {
    stop = trackPageVisibility()
    const root = document.documentElement
    expect(root.hasAttribute('data-page-hidden')).toBe(false)
    setVisibility('hidden')
    expect(root.hasAttribute('data-page-hidden')).toBe(true)
    setVisibility('visible')
    expect(root.hasAttribute('data-page-hidden')).toBe(false)
    setVisibility('hidden')
    stop()
    stop = null
    expect(root.hasAttribute('data-page-hidden')).toBe(false)
    setVisibility('hidden')
    expect(root.hasAttribute('data-page-hidden')).toBe(false)
  })
})
