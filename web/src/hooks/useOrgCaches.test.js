import { describe, expect, it, vi } from 'vitest'

vi.mock('@/api/role', () => ({ listRole: vi.fn() }))
vi.mock('@/api/dept', () => ({ listDept: vi.fn() }))

const { listRole } = await import('@/api/role')
const { listDept } = await import('@/api/dept')
const { useRoleList } = await import('./useRoleList')
const { useDeptList } = await import('./useDeptList')

const role = (n, state = 1) => ({ _id: `r${n}`, name: `角色${n}`, state })

describe('role cache', () => {
  it('holds every enabled role, page after page, not one page of them', async () => {
    const all = Array.from({ length: 120 }, (_, n) => role(n, n === 5 ? 0 : 1))
    listRole.mockImplementation(async ({ pageNo, pageSize }) => ({
      data: { data: all.slice((pageNo - 1) * pageSize, pageNo * pageSize), total: all.length },
    }))
    const { roleList, getRoleList } = useRoleList()
    await getRoleList()
    expect(listRole).toHaveBeenCalledTimes(2)
    expect(roleList.value).toHaveLength(119)
    expect(roleList.value.map((r) => r._id)).not.toContain('r5')
  })
})

describe('department cache', () => {
  it('drops disabled departments below the top level and keeps disabled top ones', async () => {
    listDept.mockResolvedValue({
      data: [
        { _id: 'a', state: 0, children: [{ _id: 'a1', state: 1, children: [{ _id: 'a11', state: 0, children: [] }] }] },
        { _id: 'b', state: 1, children: [{ _id: 'b1', state: 0, children: [] }] },
      ],
    })
    const { deptList, getDeptList } = useDeptList()
    await getDeptList()
    const keys = (nodes) => nodes.flatMap((n) => [n._id, ...keys(n.children)])
    expect(keys(deptList.value)).toEqual(['a', 'a1', 'b'])
  })
})
