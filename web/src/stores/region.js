// Store "region": the administrative regions fetched so far (provinces, cities, districts),
// kept in local storage so a restart does not fetch them again. A district code PPCCAA
// belongs to the city PPCC00 and the province PP0000.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { getRegions } from '@/api/region'

/** The codes of a region's province, city and itself, top down, without repeats. */
export function regionPath(code) {
  const text = String(code ?? '')
  if (!/^\d{6}$/.test(text)) return []
  return [...new Set([`${text.slice(0, 2)}0000`, `${text.slice(0, 4)}00`, text])]
}

const isTop = (region) => !region.parent_code
export const DISTRICT = 2

/** Nests regions by `parent_code`; districts are leaves and empty child lists are dropped. */
export function regionTree(regions) {
  const byParent = new Map()
  for (const item of regions) {
    const key = item.parent_code || ''
    if (!byParent.has(key)) byParent.set(key, [])
    byParent.get(key).push(item)
  }
  const build = (parent) =>
    (byParent.get(parent) ?? []).map((item) => {
      const leaf = { ...item, isLeaf: item.type === DISTRICT }
      const children = leaf.isLeaf ? [] : build(item.code)
      return children.length ? { ...leaf, children } : leaf
    })
  return build('')
}

export const useRegionStore = defineStore(
  'region',
  () => {
    const regions = ref([])

    const childrenOf = (parentCode) =>
      regions.value.filter((region) => (parentCode ? region.parent_code === parentCode : isTop(region)))

    async function getData(parentCode = '') {
      const cached = childrenOf(parentCode)
      if (cached.length) return cached
      const data = (await getRegions(parentCode))?.data
      const answered = Array.isArray(data) ? data : []
      const known = new Set(regions.value.map((region) => region.code))
      regions.value = [...regions.value, ...answered.filter((region) => !known.has(region.code))]
      return answered
    }

    function getNames(code) {
      const path = regionPath(code)
      return regions.value.filter((region) => path.includes(region.code)).map((region) => region.name)
    }

    async function getFullRegions(code) {
      const [province, city] = regionPath(code)
      if (!province) return []
      const levels = await Promise.all([getData(), getData(province), city ? getData(city) : []])
      return levels.flat()
    }

    const clear = () => {
      regions.value = []
    }

    return { regions, getData, getNames, getFullRegions, clear }
  },
  { persist: { key: 'region', storage: localStorage, pick: ['regions'] } },
)
