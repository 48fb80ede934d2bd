import { describe, expect, it } from 'vitest'
import Decimal from 'decimal.js'
import shared from '@catalog/expression-cases.json'
import { evaluate } from './expression'

// The same file of cases runs against the back end's evaluator.
describe('expression language (shared cases)', () => {
  it.each(shared.cases.map((c) => [c.expr, c]))('%j', (_, { expr, row, value, error }) => {
    if (error) expect(() => evaluate(expr, row)).toThrow()
    else expect(evaluate(expr, row).toDecimalPlaces(3, Decimal.ROUND_HALF_UP).toNumber()).toBe(value)
  })
})
