// Store "dict": every dictionary of the company as option lists, keyed by code. Not persisted:
// a page load starts from the built-in `status` entry and loads on demand.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { getDictData as fetchDictData } from '@/api/dict'

const builtInDicts = () => ({
  status: [
    { name: '正常', label: '正常', value: 1, color: 'arcoblue' },
    { name: '停用', label: '停用', value: 0, color: 'arcoblue' },
  ],
})

const toOption = (item) => ({ ...item, label: item.name, value: item.value })

export const useDictStore = defineStore('dict', () => {
  const dictData = ref(builtInDicts())
  const dictList = ref([])

  async function getDictData() {
    const answer = await fetchDictData()
    if (!answer?.data) return
    const dicts = Array.isArray(answer.data) ? answer.data : []
    dictList.value = dicts.map(({ children, ...dict }) => ({ ...dict, label: dict.name, value: dict.code }))
    dictData.value = Object.fromEntries(
      dicts.map((dict) => [dict.code, Array.isArray(dict.children) ? dict.children.map(toOption) : []]),
    )
  }

  const getDictOptions = (code) => (Object.hasOwn(dictData.value, code) ? dictData.value[code] : [])

  function resetDict() {
    dictData.value = {}
  }

  return { dictData, dictList, getDictData, getDictOptions, resetDict }
})
