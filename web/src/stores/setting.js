// Store "setting": the company's named settings and column themes, kept in browser storage
// so a page shows its last theme at once and replaces it when the back end answers.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import * as api from '@/api/setting'
import { getTableColumns } from '@/utils/orders/themes'

const dataOf = (answer) => answer?.data?.data ?? answer?.data

export const useSettingStore = defineStore(
  'setting',
  () => {
    const systemSets = ref({})
    const themeSets = ref({})

    const getSystemSet = (name) => systemSets.value[name] ?? {}

    async function loadSystemSet(name) {
      try {
        const data = dataOf(await api.getSettingData(name)) ?? {}
        systemSets.value[name] = data
        return data
      } catch {
        return getSystemSet(name)
      }
    }

    async function saveSystemSet(name, data) {
      await api.saveSettingData(name, data)
      systemSets.value[name] = data
    }

    async function initSystemSet(names) {
      try {
        const answer = await api.getSettings(names)
        const list = Array.isArray(answer?.data) ? answer.data : (answer?.data?.data ?? [])
        list.forEach((item) => {
          if (item?.name) systemSets.value[item.name] = { ...(systemSets.value[item.name] ?? {}), ...(item.data ?? {}) }
        })
      } catch {
        // the stored copy stays
      }
    }

    async function loadThemeSet(name) {
      try {
        const data = dataOf(await api.getThemeData(name))
        if (data === undefined || data === null) return undefined
        themeSets.value[name] = data
        return data
      } catch {
        return undefined
      }
    }

    const getThemeSet = (name) => themeSets.value[name] ?? {}

    async function saveThemeSet(name, set) {
      themeSets.value[name] = set
      await api.saveThemeData(name, set)
    }

    function clearAll() {
      systemSets.value = {}
      themeSets.value = {}
    }

    return {
      systemSets,
      themeSets,
      getSystemSet,
      loadSystemSet,
      saveSystemSet,
      initSystemSet,
      loadThemeSet,
      getThemeSet,
      saveThemeSet,
      getTableColumns,
      clearAll,
    }
  },
  { persist: { key: 'setting', storage: localStorage, pick: ['systemSets', 'themeSets'] } },
)
