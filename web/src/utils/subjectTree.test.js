import { describe, expect, it } from 'vitest'
import {
  STANDARD_SUBJECTS,
  findSubjectIn,
  importDatas,
  keepEnabledChildren,
  standardTree,
  subjectCodes,
  subjectOptions,
  tickedSubjects,
} from './subjectTree'
import { subjectRules } from '@/views/finance/dailyIncpay/subject/subjectForm'

const tree = [
  { _id: 'a', code: '6301', name: '其他收入', direction: 'credit', state: 1 },
  {
    _id: 'b',
    code: '6602',
    name: '管理费用',
    direction: 'debit',
    state: 0,
    children: [
      { _id: 'b1', code: '660202', name: '房租', direction: 'debit', state: 1 },
      { _id: 'b2', code: '660201', name: '办公费', direction: 'debit', state: 0 },
    ],
  },
]

describe('subject cache and picker', () => {
  it('keeps disabled top-level subjects but drops disabled children', () => {
    const cached = keepEnabledChildren(tree)
    expect(cached.map((n) => n.code)).toEqual(['6301', '6602'])
    expect(cached[1].children.map((n) => n.code)).toEqual(['660202'])
    expect(subjectCodes(cached)).toEqual(['6301', '6602', '660202'])
  })

  it('offers the subjects of one direction and finds any node by id', () => {
    expect(subjectOptions(tree, 'debit').map((n) => n.code)).toEqual(['6602'])
    expect(subjectOptions(tree, 'credit').map((n) => n.code)).toEqual(['6301'])
    expect(findSubjectIn(tree, 'b2')?.name).toBe('办公费')
    expect(findSubjectIn(tree, 'zz')).toBeUndefined()
  })
})

describe('standard subjects import', () => {
  it('offers 33 subjects under four branches', () => {
    expect(STANDARD_SUBJECTS).toHaveLength(33)
    const offered = standardTree()
    expect(offered.map((n) => [n.code, n.children?.length ?? 0])).toEqual([
      ['6301', 0],
      ['6601', 13],
      ['6602', 12],
      ['6603', 4],
    ])
  })

  it('sends the ticked subjects not present yet, all at the top', () => {
    const branch = standardTree(['6601'])[0]
    // The table reports the children of a fully ticked branch; the branch itself goes too.
    const ticked = tickedSubjects(branch.children.map((child) => child.code))
    expect(ticked[0].code).toBe('6601')
    expect(tickedSubjects(['660101']).map((s) => s.code)).toEqual(['660101'])
    const first = importDatas(ticked, [])
    expect(first).toHaveLength(14)
    expect(first.every((s) => s.pid === '' && s.state === 1 && s.remark === '')).toBe(true)
    expect(importDatas(ticked, first.map((s) => s.code))).toEqual([])
  })

  it.each([
    ['name', '房', '长度在 2 - 10个字符'],
    ['name', '房租', undefined],
    ['name', '十一个字的科目名称啊啊', '长度在 2 - 10个字符'],
    ['code', '66', '长度在 3 - 10个字符'],
    ['code', '660202', undefined],
  ])('subject %s %j → %j', (field, value, message) => {
    let got
    subjectRules[field][1].validator(value, (m) => (got = m))
    expect(got).toBe(message)
  })
})
