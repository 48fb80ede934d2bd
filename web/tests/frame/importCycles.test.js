import { describe, expect, it } from 'vitest'
import { importGraph, reaches } from '../helpers/importGraph'

const graph = importGraph()

describe('module imports of the frame', () => {
  it.each([
    ['stores/user.js', 'router/guard.js'],
    ['stores/tabs.js', 'router/index.js'],
  ])('%s does not depend on %s, which depends on it', (module, other) => {
    expect(reaches(graph, other, module)).toBe(true)
    expect(reaches(graph, module, other)).toBe(false)
  })
})
