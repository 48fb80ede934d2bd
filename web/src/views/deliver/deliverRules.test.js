import { describe, expect, it } from 'vitest'
import { deliverActions, printGuard, receiverText, sizeText } from './deliverRules'

const user = (codes = [], { admin = false, id = 'u1' } = {}) => ({
  has: (wanted) => admin || wanted.some((code) => codes.includes(code)),
  isAdmin: () => admin,
  userId: id,
})
const mine = (state) => ({ state, create_uid: 'u1' })
const theirs = (state) => ({ state, create_uid: 'u2' })

describe('what a delivery order offers', () => {
  it.each([
    ['own made order without approve rights: edit and void, no approve', mine(0), user(), { edit: true, delete: true, approve: false }],
    ['someone else’s made order', theirs(0), user(), { edit: false, delete: false, approve: false }],
    ['approver on an approved order', theirs(1), user(['deliver-orders-approve']), { edit: true, delete: false, approve: false }],
    ['deleter on an approved order', theirs(1), user(['deliver-orders-delete']), { edit: false, delete: true }],
    ['a voider of others\' documents on an approved order', theirs(1), user(['delete-orders-all']), { edit: false, delete: true }],
    ['a voider of others\' documents on a shipped order', theirs(2), user(['delete-orders-all']), { delete: false }],
    ['a shipped order is never edited or deleted', theirs(2), user([], { admin: true }), { edit: false, delete: false, complete: true, print: true }],
    ['waybills need state 1 and the deploy right', theirs(1), user(['deliver-orders-deploy']), { deploy: true, print: false }],
    ['a made order prints nothing', mine(0), user(['deliver-orders-print', 'deliver-orders-deploy']), { print: false, deploy: false }],
    ['a completed order completes no more', theirs(9), user(['deliver-orders-complete']), { complete: false }],
    ['an order without a state counts as made', { create_uid: 'u2' }, user(['approve-orders-all']), { approve: true, edit: true }],
  ])('%s', (_, order, auth, expected) => {
    expect(deliverActions(order, auth)).toMatchObject(expected)
  })
})

describe('list cells and the print guard', () => {
  it.each([
    [{ rec_man: { name: '好客超市', contact: '王五' } }, '好客超市(王五)'],
    [{ rec_man: { contact: '王五' } }, '王五'],
    [{}, ''],
  ])('receiver of %j', (order, text) => expect(receiverText(order)).toBe(text))

  it('shows weight and volume, an absent one as empty', () => {
    expect(sizeText({ weight: 0.5, volume: 0 })).toBe('0.5 / 0')
    expect(sizeText({ weight: 2 })).toBe('2 / ')
  })

  it.each([
    [[], '请勾选要打印的发货单据！'],
    [Array.from({ length: 11 }, () => ({ state: 1 })), '批量打印，允许最多10条'],
    [[{ state: 1 }, { state: 0 }], '含有未审核的单据，请重新选择'],
    [Array.from({ length: 10 }, () => ({ state: 2 })), ''],
  ])('guards %#', (orders, warning) => expect(printGuard(orders)).toBe(warning))
})
