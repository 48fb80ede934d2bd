import { describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useUserStore } from '@/stores/user'
import { approveOffered, voidOffered } from './ledgerRules'

vi.mock('@/stores/route', () => ({ clearLocalCaches: () => {}, useRouteStore: () => ({ asyncRoutes: [] }) }))

function signInAs(role, permissions = []) {
  setActivePinia(createPinia())
  const store = useUserStore()
  store.userInfo = { _id: 'me', nickname: '', avatar: '' }
  store.companyInfo = { _id: 'c1', name: 'co', role, role_ids: [], permissions }
}

const P = 'transf-orders-'

describe('void and approve offered on transfers and income/expense records', () => {
  it.each([
    // who, rights, record, void offered
    ['maker, pending', 'user', [], { state: 0, create_uid: 'me' }, true],
    ['maker, approved', 'user', [], { state: 1, create_uid: 'me' }, false],
    ['other, no right', 'user', [], { state: 0, create_uid: 'x' }, false],
    ['delete right, approved', 'user', ['transf-orders-delete'], { state: 1, create_uid: 'x' }, true],
    ['delete right, done', 'user', ['transf-orders-delete'], { state: 9, create_uid: 'x' }, false],
    ['general right, approved', 'user', ['approve-orders-all'], { state: 1, create_uid: 'x' }, true],
    ['admin, done', 'admin', [], { state: 9, create_uid: 'x' }, true],
    ['admin, system record', 'admin', [], { state: 1, create_uid: 'x', preset: true }, false],
  ])('%s → %s', (_, role, rights, record, offered) => {
    signInAs(role, rights)
    expect(voidOffered(record, P)).toBe(offered)
  })

  it.each([
    [['transf-orders-approve'], 0, true],
    [['approve-orders-all'], 0, true],
    [['transf-orders-approve'], 1, false],
    [['transf-orders-create'], 0, false],
  ])('approve with %j at state %i → %s', (rights, state, offered) => {
    signInAs('user', rights)
    expect(approveOffered({ state }, P)).toBe(offered)
  })
})
