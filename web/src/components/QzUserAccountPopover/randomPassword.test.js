import { describe, expect, it, vi } from 'vitest'

const draws = vi.hoisted(() => [])
vi.mock('@/utils/common', () => ({ randomHex: () => draws.shift() }))

import { randomPassword } from './randomPassword'

describe('randomPassword', () => {
  it.each([
    ['all digits first', ['123456789', '1a2b3c4d5'], '1a2b3c4d5'],
    ['all letters first', ['abcdefabc', 'fedcba987', 'a12345678'], 'fedcba987'],
    ['a good first draw', ['9f0e1d2c3'], '9f0e1d2c3'],
  ])('%s: draws again until a letter and a digit are in', (_, sequence, expected) => {
    draws.splice(0, draws.length, ...sequence)
    expect(randomPassword()).toBe(expected)
  })
})
