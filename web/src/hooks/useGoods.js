// Goods catalogue caches shared by every page of one page load: categories,
// brands, units, option attributes, and goods records by id.
import { ref } from 'vue'
import { listCategory } from '@/api/category'
import { listBrand } from '@/api/brand'
import { listUnit } from '@/api/unit'
import { listProps } from '@/api/props'
import { getGoods } from '@/api/goods'
import { SPEC_PRESETS } from '@/utils/constant'

const categoryList = ref([])
const brandList = ref([])
const unitList = ref([])
const propsList = ref([])
const goodsRecords = new Map()

const enabled = (item) => item.state === 1
const rowsOf = (answer) => {
  const data = answer?.data
  return Array.isArray(data) ? data : (data?.data ?? [])
}

// Below the top level only enabled nodes stay; the top level is kept whole.
function shapeCategory(node) {
  return { ...node, value: node._id, children: (node.children ?? []).filter(enabled).map(shapeCategory) }
}

function setCategoryList(tree) {
  categoryList.value = (tree ?? []).map(shapeCategory)
}
const setBrandList = (list) => {
  brandList.value = (list ?? []).filter(enabled).map((item) => ({ ...item, value: item._id }))
}
const setUnitList = (list) => {
  unitList.value = (list ?? []).filter(enabled)
}
const setPropsList = (list) => {
  propsList.value = [...SPEC_PRESETS, ...(list ?? []).filter(enabled)]
}

function getCategoryNames(ids = []) {
  const names = []
  const walk = (nodes) =>
    nodes.forEach((node) => {
      if (ids.includes(node._id)) names.push(node.name)
      walk(node.children ?? [])
    })
  walk(categoryList.value)
  return names
}

async function getCacheGoods(id, query) {
  if (!query && goodsRecords.has(id)) return goodsRecords.get(id)
  const answer = await getGoods(id, query ?? {})
  const record = answer?.data
  if (!record || typeof record !== 'object') throw new Error(`未找到商品信息：${id}`)
  goodsRecords.set(id, record)
  return record
}

function clear() {
  categoryList.value = []
  brandList.value = []
  unitList.value = []
  propsList.value = []
}

export function useGoods(options = {}) {
  const loading = ref(false)

  // A cached list answers at once unless forced; a failed load leaves the list as it was.
  const loader = (list, fetch, store, after) => async (force = false) => {
    if (!force && list.value.length) return list.value
    loading.value = true
    try {
      store(rowsOf(await fetch()))
      after?.()
      return list.value
    } finally {
      loading.value = false
    }
  }

  return {
    loading,
    categoryList,
    loadCategoryData: loader(categoryList, () => listCategory(), setCategoryList, () => options.onSuccess?.()),
    setCategoryList,
    getCategoryNames,
    brandList,
    loadBrandData: loader(brandList, () => listBrand({}), setBrandList),
    setBrandList,
    unitList,
    loadUnitData: loader(unitList, () => listUnit({}), setUnitList),
    setUnitList,
    propsList,
    loadPropsData: loader(propsList, () => listProps({}), setPropsList),
    setPropsList,
    getCacheGoods,
    clear,
  }
}
