// The column theme of a document page: the stored copy at once, the back end's when it
// answers; provides it to the line table below, and opens the column drawer.
import { computed, provide, unref } from 'vue'
import { useSettingStore } from '@/stores/setting'

export function useOrdersTheme({ name, ordersType = 'sales', tableSetRef } = {}) {
  const store = useSettingStore()
  const tableColumns = computed(() => {
    const stored = store.themeSets[name]?.tableColumns
    return Array.isArray(stored) && stored.length ? stored : store.getTableColumns(ordersType)
  })

  provide('theme', {})
  provide('theme-table-columns', tableColumns)
  if (name) store.loadThemeSet(name)

  function showTableSet() {
    const drawer = unref(tableSetRef)
    drawer?.show(JSON.parse(JSON.stringify(tableColumns.value)), {
      // The page shows the new columns at once; a refused save has been shown by the request layer.
      success: (columns) =>
        store.saveThemeSet(name, { ...store.getThemeSet(name), tableColumns: columns }).catch(() => {}),
      reset: () => store.getTableColumns(ordersType),
    })
  }

  return { tableColumns, showTableSet }
}
