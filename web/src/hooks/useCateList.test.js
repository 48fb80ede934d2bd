import { beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/api/storeCategory', () => ({ listStoreCategory: vi.fn() }))
vi.mock('@/api/tag', () => ({ listTag: vi.fn() }))

const { listStoreCategory } = await import('@/api/storeCategory')
const { listTag } = await import('@/api/tag')
const { enabledGroups, rootsOf, useCateList } = await import('./useCateList')
const { useTagList } = await import('./useTagList')

const tree = [
  {
    _id: 'ah',
    pid: '',
    name: '安徽',
    state: 1,
    children: [
      { _id: 'hf', pid: 'ah', name: '合肥', state: 1, children: [{ _id: 'ss', pid: 'hf', name: '蜀山区', state: 1, children: [] }] },
      { _id: 'wh', pid: 'ah', name: '芜湖', state: 0, children: [{ _id: 'jj', pid: 'wh', name: '镜湖区', state: 1, children: [] }] },
    ],
  },
  { _id: 'old', pid: '', name: '停用分组', state: 0, children: [] },
]

describe('group and tag caches', () => {
  beforeEach(() => {
    vi.clearAllMocks()
    useCateList('store').clear()
    useTagList('store').clear()
  })

  it('keeps enabled groups in tree order; a disabled group takes its branch with it', () => {
    const flat = enabledGroups(tree)
    expect(flat.map((group) => group.name)).toEqual(['安徽', '合肥', '蜀山区'])
    expect(rootsOf(flat).map((group) => group.name)).toEqual(['安徽'])
    expect(flat[0].children.map((group) => group.name)).toEqual(['合肥'])
  })

  it('loads a type once unless forced, each type apart', async () => {
    listStoreCategory.mockResolvedValue({ data: tree })
    const groups = useCateList('store')
    await groups.loadCates()
    await groups.loadCates()
    expect(listStoreCategory).toHaveBeenCalledTimes(1)
    expect(listStoreCategory).toHaveBeenCalledWith('store')
    await groups.loadCates(true)
    expect(listStoreCategory).toHaveBeenCalledTimes(2)
    expect(useCateList('goods').cateList.value).toEqual([])
  })

  it('drops disabled tags and keeps tags without a state', async () => {
    listTag.mockResolvedValue({ data: [{ _id: 'a', name: 'VIP', state: 1, rel_count: 3 }, { _id: 'b', name: '旧', state: 0 }, { _id: 'c', name: '新' }] })
    const tags = useTagList('store')
    await tags.loadTags()
    expect(listTag).toHaveBeenCalledWith({ type: 'store' })
    expect(tags.tagList.value.map((tag) => tag._id)).toEqual(['a', 'c'])
  })
})
