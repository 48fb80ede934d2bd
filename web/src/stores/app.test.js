import { describe, expect, it } from 'vitest'
import { generate, getRgbStr } from '@arco-design/color'
import { paletteOf } from './app'

const generated = (color, dark) => generate(color, { list: true, dark }).map((shade) => getRgbStr(shade))

describe('theme palettes', () => {
  it.each([
    ['#165DFF', false],
    ['#165DFF', true],
    ['#165dff', false],
    ['#F53F3F', false],
    ['#F53F3F', true],
  ])('%s (dark: %s) has the library generator\'s shades', (color, dark) => {
    expect(paletteOf(color, dark)).toEqual(generated(color, dark))
  })

  it('a caller changing the returned shades does not change the next answer', () => {
    paletteOf('#165DFF', false).fill('0,0,0')
    expect(paletteOf('#165DFF', false)).toEqual(generated('#165DFF', false))
  })
})
