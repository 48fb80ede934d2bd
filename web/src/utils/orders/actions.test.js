import { describe, expect, it } from 'vitest'
import { ORDER_STATE_CASES, caseFixture } from '../../../tests/helpers/orderStateCases'
import { STATE_ACTIONS, cancelLabel, offeredActions } from './actions'

function authOf(user) {
  const admin = ['creator', 'admin'].includes(user.role)
  return { userId: user.userId, isAdmin: () => admin, has: (codes) => admin || codes.some((code) => user.permissions.includes(code)) }
}

describe('state actions a trade document offers', () => {
  it.each(ORDER_STATE_CASES)('$type at $state with $codes (maker $maker, admin $admin) offers $offered', (testCase) => {
    const { order, user } = caseFixture(testCase)
    const offered = offeredActions(testCase.type, order, authOf(user))
    expect(STATE_ACTIONS.filter((action) => offered[action])).toEqual(testCase.offered)
    if (testCase.cancelLabel) expect(cancelLabel(testCase.type, order)).toBe(testCase.cancelLabel)
  })
})
