import { beforeEach, describe, expect, it, vi } from 'vitest'
import NProgress from 'nprogress'

async function freshProgress() {
  vi.resetModules()
  return (await import('./progress')).progress
}

describe('the page-wide progress bar', () => {
  beforeEach(() => vi.clearAllMocks())

  it('starts once its library is in, unless the call ended meanwhile', async () => {
    const progress = await freshProgress()
    progress.start()
    await vi.waitFor(() => expect(NProgress.start).toHaveBeenCalledTimes(1))
    expect(NProgress.configure).toHaveBeenCalledWith({ showSpinner: false })
    progress.done()
    expect(NProgress.done).toHaveBeenCalledTimes(1)

    const early = await freshProgress()
    early.start()
    early.done()
    early.start()
    early.done()
    await vi.dynamicImportSettled()
    expect(NProgress.start).toHaveBeenCalledTimes(1)
  })
})
