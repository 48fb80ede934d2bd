import { describe, expect, it } from 'vitest'
import { descOf, exampleOf, ruleOf, tokensOf } from './billNoRule'

const day = new Date(2026, 2, 7, 9, 5)

describe('numbering rule', () => {
  it('orders the ticked tokens whatever order they were ticked in', () => {
    expect(ruleOf(['DD', 'YYYY'])).toBe('YYYYDD')
    expect(ruleOf([])).toBe('')
    expect(tokensOf('YYYYMMDD')).toEqual(['YYYY', 'MM', 'DD'])
  })

  it.each([
    [{ prefix: 'XS', rule: 'YYYYMMDD', setNum: 3, initSeqNo: 1 }, '{XS}{YYYYMMDD}{###}', 'XS20260307001'],
    [{ prefix: 'XS', rule: '', setNum: 3, initSeqNo: 1 }, '{XS}{###}', 'XS001'],
    [{ prefix: 'CG', rule: 'YYYYMM', setNum: 2, initSeqNo: 399 }, '{CG}{YYYYMM}{##}', 'CG202603399'],
    [{ prefix: 'PD', rule: 'HHmm', setNum: 4, initSeqNo: 0 }, '{PD}{HHmm}{####}', 'PD09050001'],
  ])('%o reads %s with the example %s', (rule, desc, example) => {
    expect(descOf(rule)).toBe(desc)
    expect(exampleOf(rule, day)).toBe(example)
  })
})
