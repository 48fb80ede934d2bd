import { describe, expect, it } from 'vitest'
import { allKeys, narrowTree, withoutEmptyChildren } from './tree'

const tree = [
  {
    _id: 'a',
    name: '销售部',
    state: 1,
    children: [
      { _id: 'a1', name: '华东销售', state: 1, children: [] },
      { _id: 'a2', name: '华北销售', state: 0, children: [] },
    ],
  },
  { _id: 'b', name: '仓储部', state: 1, children: [] },
]

describe('department tree', () => {
  it('lists every key and drops empty child lists', () => {
    expect(allKeys(tree)).toEqual(['a', 'a1', 'a2', 'b'])
    expect(withoutEmptyChildren(tree)[1]).not.toHaveProperty('children')
  })

  it.each([
    [{}, ['a', 'a1', 'a2', 'b']],
    [{ keyword: '华北' }, ['a', 'a2']],
    [{ state: 0 }, ['a', 'a2']],
    [{ keyword: '销售', state: 1 }, ['a', 'a1']],
    [{ keyword: '财务' }, []],
  ])('filters %o keep %o with their ancestors', (filters, keys) => {
    expect(allKeys(narrowTree(tree, filters))).toEqual(keys)
  })
})
