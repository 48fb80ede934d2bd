import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

vi.mock('@/api/region', () => ({ getRegions: vi.fn() }))
const { getRegions } = await import('@/api/region')
const { regionPath, regionTree, useRegionStore } = await import('./region')

const REGIONS = {
  '': [{ code: '420000', name: '湖北省', parent_code: '', type: 0 }, { code: '340000', name: '安徽省', parent_code: '', type: 0 }],
  420000: [{ code: '420100', name: '武汉市', parent_code: '420000', type: 1 }],
  420100: [{ code: '420106', name: '武昌区', parent_code: '420100', type: 2 }],
}

beforeEach(() => {
  setActivePinia(createPinia())
  getRegions.mockReset()
  getRegions.mockImplementation(async (parent) => ({ data: REGIONS[parent] ?? [] }))
})

describe('region code walking', () => {
  it.each([
    ['420106', ['420000', '420100', '420106']],
    ['420100', ['420000', '420100']],
    ['420000', ['420000']],
    ['42010', []],
    ['', []],
    [undefined, []],
  ])('%s → %j', (code, path) => expect(regionPath(code)).toEqual(path))
})

describe('region store', () => {
  it('names a district with its province and city, fewer when some are not cached', async () => {
    const region = useRegionStore()
    await region.getData()
    expect(region.getNames('420106')).toEqual(['湖北省'])
    await region.getFullRegions('420106')
    expect(region.getNames('420106')).toEqual(['湖北省', '武汉市', '武昌区'])
  })

  it('asks the server once per level and keeps no duplicate codes', async () => {
    const region = useRegionStore()
    await region.getFullRegions('420106')
    await region.getFullRegions('420106')
    expect(getRegions).toHaveBeenCalledTimes(3)
    expect(region.regions.map((r) => r.code)).toEqual(['420000', '340000', '420100', '420106'])
    expect(await region.getData('420100')).toEqual(REGIONS[420100])
  })

  it('builds the cascader tree: districts are leaves, cities without loaded districts expand lazily', async () => {
    const region = useRegionStore()
    const tree = regionTree(await region.getFullRegions('420106'))
    expect(tree.map((n) => n.name)).toEqual(['湖北省', '安徽省'])
    expect(tree[1].children).toBeUndefined()
    const district = tree[0].children[0].children[0]
    expect(district).toMatchObject({ code: '420106', isLeaf: true })
  })

  it('clear empties the cache', async () => {
    const region = useRegionStore()
    await region.getData()
    region.clear()
    expect(region.regions).toEqual([])
  })
})
