import { beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/api/category', () => ({ listCategory: vi.fn() }))
vi.mock('@/api/brand', () => ({ listBrand: vi.fn() }))
vi.mock('@/api/unit', () => ({ listUnit: vi.fn() }))
vi.mock('@/api/props', () => ({ listProps: vi.fn() }))
vi.mock('@/api/goods', () => ({ getGoods: vi.fn() }))

const { listCategory } = await import('@/api/category')
const { listBrand } = await import('@/api/brand')
const { listProps } = await import('@/api/props')
const { getGoods } = await import('@/api/goods')
const { useGoods } = await import('@/hooks/useGoods')

beforeEach(() => {
  vi.clearAllMocks()
  useGoods().clear()
})

describe('goods caches', () => {
  it('loads brands once unless forced, keeping enabled ones with their id as value', async () => {
    listBrand.mockResolvedValue({ data: [{ _id: 'b1', name: 'A', state: 1 }, { _id: 'b2', name: 'B', state: 0 }] })
    const { loadBrandData, brandList } = useGoods()
    await loadBrandData()
    await loadBrandData()
    expect(listBrand).toHaveBeenCalledTimes(1)
    await loadBrandData(true)
    expect(listBrand).toHaveBeenCalledTimes(2)
    expect(brandList.value).toEqual([{ _id: 'b1', name: 'A', state: 1, value: 'b1' }])
  })

  it('is shared between callers, while loading belongs to each call', async () => {
    let answer
    listBrand.mockReturnValue(new Promise((resolve) => (answer = resolve)))
    const first = useGoods()
    const second = useGoods()
    const loading = first.loadBrandData()
    expect(first.loading.value).toBe(true)
    expect(second.loading.value).toBe(false)
    answer({ data: { data: [{ _id: 'b1', state: 1 }], total: 1 } })
    await loading
    expect(second.brandList.value.map((b) => b._id)).toEqual(['b1'])
  })

  it('keeps a disabled top-level category but drops disabled sub-categories; names follow the tree', async () => {
    listCategory.mockResolvedValue({
      data: [
        { _id: 'c1', name: '饮料', state: 0, children: [{ _id: 'c2', name: '果汁', state: 1 }, { _id: 'c3', name: '旧', state: 0 }] },
      ],
    })
    const onSuccess = vi.fn()
    const { loadCategoryData, categoryList, getCategoryNames } = useGoods({ onSuccess })
    await loadCategoryData()
    expect(onSuccess).toHaveBeenCalledTimes(1)
    expect(categoryList.value[0]).toMatchObject({ _id: 'c1', value: 'c1' })
    expect(categoryList.value[0].children.map((c) => c._id)).toEqual(['c2'])
    expect(getCategoryNames(['c2', 'c1'])).toEqual(['饮料', '果汁'])
  })

  it('leaves a list as it was when its load fails', async () => {
    listProps.mockResolvedValueOnce({ data: [{ _id: 'p1', name: '材质', state: 1 }] })
    const { loadPropsData, propsList, loading } = useGoods()
    await loadPropsData()
    expect(propsList.value.map((p) => p.name)).toEqual(['尺码', '颜色', '重量', '大小', '材质'])
    listProps.mockRejectedValueOnce(new Error('down'))
    await expect(loadPropsData(true)).rejects.toThrow('down')
    expect(propsList.value).toHaveLength(5)
    expect(loading.value).toBe(false)
  })

  it('caches goods records by id; an extra query fetches again; no record is an error', async () => {
    getGoods.mockResolvedValue({ data: { _id: 'g1', name: '水' } })
    const { getCacheGoods } = useGoods()
    await getCacheGoods('g1')
    await getCacheGoods('g1')
    expect(getGoods).toHaveBeenCalledTimes(1)
    await getCacheGoods('g1', { storeId: 's1' })
    expect(getGoods).toHaveBeenLastCalledWith('g1', { storeId: 's1' })
    getGoods.mockResolvedValue({ data: null })
    await expect(getCacheGoods('gx')).rejects.toThrow('未找到商品信息：gx')
  })
})
