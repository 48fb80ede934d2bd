// The scale-generated utility classes: every family is there with its scale's values, and nothing
// outside the scales is made (padding has no "big", margin no "xxs").
import { describe, expect, it } from 'vitest'
import { utilityScalesCss } from '../build/utility-scales.js'

const rules = Object.fromEntries([...utilityScalesCss().matchAll(/^\.([\w-]+) \{ (.*) \}$/gm)].map((m) => [m[1], m[2]]))

describe('utility scales', () => {
  it.each([
    ['margin-xs', 'margin: 5px;'],
    ['margin', 'margin: 15px;'],
    ['margin-0', 'margin: 0;'],
    ['margin-top-big', 'margin-top: 50px;'],
    ['margin-lr-sm', 'margin-left: 10px; margin-right: 10px;'],
    ['padding-tb-xxs', 'padding-top: 2px; padding-bottom: 2px;'],
    ['padding-right', 'padding-right: 15px;'],
    ['padding-0', 'padding: 0;'],
    ['flex3', 'flex: 3; min-width: 0;'],
    ['col-10', 'grid-template-columns: repeat(10, minmax(0, 1fr));'],
    ['z-index-200', 'z-index: 200;'],
    ['animated-fade-up-0', 'opacity: 0; animation: fade-up 0.5s 0.0s forwards;'],
    ['animated-fade-up-12', 'opacity: 0; animation: fade-up 0.5s 1.2s forwards;'],
  ])('%s', (name, body) => expect(rules[name]).toBe(body))

  it('makes each spacing family on its own scale only', () => {
    const family = (property) => Object.keys(rules).filter((name) => name === property || name.startsWith(`${property}-`))
    // 6 sizes for the whole box and each of 4 sides and 2 axes, and the zero.
    expect(family('margin')).toHaveLength(43)
    expect(family('padding')).toHaveLength(43)
    expect(rules['padding-big']).toBeUndefined()
    expect(rules['margin-left-xxs']).toBeUndefined()
  })
})
