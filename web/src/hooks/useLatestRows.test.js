// Answers that overtake each other: the table keeps the rows of the load started last.
import { describe, expect, it } from 'vitest'
import { useLatestRows } from './useLatestRows'

function deferred() {
  let settle
  const promise = new Promise((resolve, reject) => {
    settle = { resolve, reject }
  })
  return { promise, ...settle }
}

describe('useLatestRows', () => {
  it('keeps the latest load’s rows when an earlier answer arrives after it', async () => {
    const answers = [deferred(), deferred()]
    let call = 0
    const table = useLatestRows(() => answers[call++].promise)
    const first = table.load()
    const second = table.load()
    answers[1].resolve([{ name: '按日期' }])
    await second
    expect(table.rows.value).toEqual([{ name: '按日期' }])
    expect(table.loading.value).toBe(false)
    answers[0].resolve([{ name: '按商品' }])
    await first
    expect(table.rows.value).toEqual([{ name: '按日期' }])
  })

  it('stays loading until the latest answer, and empties the table when that one fails', async () => {
    const answers = [deferred(), deferred()]
    let call = 0
    const table = useLatestRows(() => answers[call++].promise)
    const first = table.load()
    const second = table.load()
    answers[0].resolve([{ name: '旧' }])
    await first
    expect(table.loading.value).toBe(true)
    answers[1].reject(new Error('busy'))
    await second
    expect(table.rows.value).toEqual([])
    expect(table.loading.value).toBe(false)
  })
})
