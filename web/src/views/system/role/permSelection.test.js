import { describe, expect, it } from 'vitest'
import { applySelection, menuCodes, permissionRows } from './permSelection'

const rows = permissionRows()
const codes = menuCodes(rows)
const salesCreate = codes.get('m-sales-create')

describe('permission rows', () => {
  it('lists every group with its menus and their codes', () => {
    expect(rows).toHaveLength(8)
    expect(rows[0].children.map((menu) => menu.key)).toContain('m-sales-create')
    expect(salesCreate).toHaveLength(11)
  })
})

describe('applySelection', () => {
  const cases = [
    {
      name: 'selecting a menu ticks all its codes, keeping the others',
      permissions: ['stock-query'],
      before: [],
      after: ['m-sales-create'],
      expected: ['stock-query', ...salesCreate],
    },
    {
      name: 'deselecting a menu unticks its codes, also ones ticked one by one',
      permissions: [salesCreate[0], salesCreate[3], 'stock-query'],
      before: ['m-sales-create'],
      after: [],
      expected: ['stock-query'],
    },
    {
      name: 'codes no menu offers stay untouched',
      permissions: ['sales-refund-share'],
      before: ['m-sales-create'],
      after: [],
      expected: ['sales-refund-share'],
    },
    {
      name: 'group keys add and remove nothing',
      permissions: ['stock-query'],
      before: ['g-stock'],
      after: ['g-sales'],
      expected: ['stock-query'],
    },
    {
      name: 'a code already held is not held twice',
      permissions: [salesCreate[0]],
      before: [],
      after: ['m-sales-create'],
      expected: salesCreate,
    },
  ]
  it.each(cases)('$name', ({ permissions, before, after, expected }) => {
    expect(applySelection(permissions, before, after, codes).sort()).toEqual([...expected].sort())
  })
})
