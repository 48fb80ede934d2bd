import { describe, expect, it, vi } from 'vitest'
import { createApp, h } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { hasPermission, hasRole, isAdmin, isSelfOrAdmin } from '@/permission'
import permissionDirectives, { hasPermDirective, hasRoleDirective } from '@/permission/directives'
import { permissionTree } from '@/permission/catalog'
import { useUserStore } from '@/stores/user'

vi.mock('@/stores/route', () => ({ clearLocalCaches: () => {}, useRouteStore: () => ({ asyncRoutes: [] }) }))

function signInAs(companyInfo, userId = 'me') {
  const pinia = createPinia()
  setActivePinia(pinia)
  const store = useUserStore()
  store.userInfo = { _id: userId, nickname: '', avatar: '' }
  store.companyInfo = { _id: 'c1', name: 'co', ...companyInfo }
  return pinia
}

const clerk = { role: 'user', role_ids: [], permissions: ['sales-orders-create'] }

describe('hasPermission', () => {
  it.each([
    ['clerk', clerk, 'sales-orders-create', true],
    ['clerk', clerk, ['stock-query', 'sales-orders-create'], true],
    ['clerk', clerk, 'sales-orders-approve', false],
    ['clerk', clerk, undefined, true],
    ['clerk', clerk, '', true],
    ['creator', { role: 'creator' }, 'goods-delete', true],
    ['admin', { role: 'admin' }, 'goods-delete', true],
    ['admin', { role: 'admin' }, [], false],
    ['member without rights', { role: 'user' }, 'goods-query', false],
  ])('%s, %j → %s', (_, company, codes, expected) => {
    signInAs(company)
    expect(hasPermission(codes)).toBe(expected)
  })
})

describe('roles', () => {
  it.each([
    [{ role: 'user' }, 'user', true],
    [{ role: 'user' }, '', false],
    [{ role: 'user', role_ids: ['finance'] }, 'finance', true],
    [{ role: 'user', role_ids: ['finance'] }, 'admin', false],
    [{ role: 'creator' }, 'finance', true],
    [{}, 'user', true],
  ])('%j hasRole(%s) → %s', (company, role, expected) => {
    signInAs(company)
    expect(hasRole(role)).toBe(expected)
  })

  it.each([
    [{ role: 'user' }, 'me', true],
    [{ role: 'user' }, 'other', false],
    [{ role: 'user', role_ids: ['admin'] }, 'other', true],
    [{ role: 'admin' }, '', false],
  ])('%j isSelfOrAdmin(%s) → %s', (company, id, expected) => {
    signInAs(company)
    expect(isSelfOrAdmin(id)).toBe(expected)
  })

  it('isAdmin holds for creator and admin only', () => {
    signInAs({ role: 'creator' })
    expect(isAdmin()).toBe(true)
    signInAs({ role: 'user' })
    expect(isAdmin()).toBe(false)
  })
})

describe('directives', () => {
  function mount(directive, value, company) {
    const pinia = signInAs(company)
    const host = document.createElement('div')
    const app = createApp({
      render: () => h('div', [h('button', { id: 'kept' }), withDirective(h('button', { id: 'guarded' }))]),
    })
    const withDirective = (vnode) => {
      vnode.dirs = [{ dir: app._context.directives[directive], value, modifiers: {}, instance: null }]
      return vnode
    }
    app.use(pinia).use(permissionDirectives)
    app.mount(host)
    return host
  }

  it.each([
    ['hasPerm', ['sales-orders-create'], clerk, true],
    ['hasPerm', ['goods-delete', 'stock-query'], clerk, false],
    ['hasRole', ['finance', 'admin'], { role: 'user', role_ids: ['finance'] }, true],
    ['hasRole', ['finance'], { role: 'user' }, false],
  ])('v-%s=%j keeps the element: %s', (directive, value, company, kept) => {
    const host = mount(directive, value, company)
    expect(Boolean(host.querySelector('#guarded'))).toBe(kept)
    expect(host.querySelector('#kept')).not.toBeNull()
  })

  it.each([
    ['hasPerm', [], `权限参数格式错误，示例：v-hasPerm="['home:btn:edit','home:btn:delete']"`],
    ['hasPerm', 'sales-orders-create', `权限参数格式错误，示例：v-hasPerm="['home:btn:edit','home:btn:delete']"`],
    ['hasRole', undefined, `角色参数格式错误，示例：v-hasRole="['admin','user']"`],
  ])('v-%s with %j throws its usage text', (directive, value, text) => {
    signInAs(clerk)
    const hooks = { hasPerm: hasPermDirective, hasRole: hasRoleDirective }[directive]
    const el = document.createElement('button')
    expect(() => hooks.mounted(el, { value })).toThrow(text)
    expect(() => hooks.updated(el, { value })).toThrow(text)
  })
})

describe('catalogue tree of the role dialog', () => {
  const tree = permissionTree()
  const group = (name) => tree.find((g) => g.name === name)

  it('has eight groups with their menus in catalogue order', () => {
    expect(tree.map((g) => g.name)).toEqual(['销售', '物流', '商品', '进货', '库存', '客户', '财务', '功能'])
    expect(group('销售').menus.map((m) => m.name)).toEqual(['销售模块', '销售开单', '销售退单', '销售报表', '销售统计'])
    expect(group('商品').menus).toHaveLength(5)
    expect(group('进货').menus).toHaveLength(5)
  })

  it('offers each code once, in catalogue order, under the menus that list it', () => {
    const create = group('销售').menus.find((m) => m.name === '销售开单')
    expect(create.codes.map((c) => c.code).slice(0, 3)).toEqual(['sales-orders-query', 'sales-orders-create', 'sales-orders-approve'])
    const offered = tree.flatMap((g) => g.menus.flatMap((m) => m.codes.map((c) => c.code)))
    expect(offered).not.toContain('sales-refund-share')
  })
})
