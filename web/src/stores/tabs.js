// Store "tabs": the opened pages and the names of the views kept alive.
// Session storage: tabs survive a reload but not a new window.
import { defineStore } from 'pinia'
import { nextTick, ref, toRaw } from 'vue'
import { useRouter } from 'vue-router'
import { useRouteStore } from './route'

// A tab keeps the route location without its matched records, which hold components.
function toTabItem(route) {
  const { matched, redirectedFrom, ...location } = toRaw(route)
  return { ...location, meta: { ...location.meta } }
}

function affixRoutes(routes, found = []) {
  for (const route of routes ?? []) {
    if (route.meta?.affix) found.push(toTabItem(route))
    affixRoutes(route.children, found)
  }
  return found
}

export const useTabsStore = defineStore(
  'tabs',
  () => {
    // The application's router, injected: the store never imports the router module,
    // which would tie it into the router's own imports.
    const router = useRouter()
    const currentRoute = () => router.currentRoute.value
    const tabList = ref([])
    const cacheList = ref([])
    const reloadFlag = ref(true)

    function addTabItem(route) {
      const index = tabList.value.findIndex((tab) => tab.path === route.path)
      if (index >= 0) {
        if (tabList.value[index].fullPath !== route.fullPath) tabList.value[index] = toTabItem(route)
        return
      }
      if (route.meta?.showInTabs !== false) tabList.value.push(toTabItem(route))
    }

    function deleteTabItem(path) {
      const index = tabList.value.findIndex((tab) => tab.path === path && !tab.meta?.affix)
      if (index < 0) return
      tabList.value.splice(index, 1)
      const last = tabList.value.at(-1)
      if (currentRoute().path === path && last) router.push(last.fullPath || last.path)
    }

    function clearTabList() {
      tabList.value = affixRoutes(useRouteStore().routes)
    }

    function setTabTitle(title) {
      if (!title) return false
      const route = currentRoute()
      const target = route.fullPath || route.path
      const tab = tabList.value.find((item) => item.fullPath === target)
      if (tab) tab.meta = { ...tab.meta, title }
      return Boolean(tab)
    }

    function addCacheItem(route) {
      if (route.name && route.meta?.keepAlive && !cacheList.value.includes(route.name)) {
        cacheList.value.push(route.name)
      }
    }

    function deleteCacheItem(name) {
      cacheList.value = cacheList.value.filter((item) => item !== name)
    }

    function clearCacheList() {
      cacheList.value = []
    }

    function closeCurrent(path) {
      const tab = tabList.value.find((item) => item.path === path)
      if (tab?.name) deleteCacheItem(tab.name)
      deleteTabItem(path)
    }

    function closePage(name) {
      const tab = tabList.value.find((item) => item.name === name)
      if (tab) closeCurrent(tab.path)
    }

    function closeTabs(tabs) {
      tabs.forEach((tab) => {
        deleteTabItem(tab.path)
        if (tab.name) deleteCacheItem(tab.name)
      })
    }

    function closeOther(path) {
      closeTabs(tabList.value.filter((tab) => tab.path !== path))
    }

    function closeRight(path) {
      const index = tabList.value.findIndex((tab) => tab.path === path)
      if (index >= 0) closeTabs(tabList.value.slice(index + 1))
    }

    function closeAll() {
      clearTabList()
      clearCacheList()
      router.push('/')
    }

    function reset() {
      clearTabList()
      clearCacheList()
    }

    function init() {
      if (tabList.value.every((tab) => tab.meta?.affix)) reset()
    }

    function reloadPage() {
      const route = currentRoute()
      if (!route.name) return
      deleteCacheItem(route.name)
      reloadFlag.value = false
      nextTick(() => {
        reloadFlag.value = true
        addCacheItem(route)
      })
    }

    return {
      tabList,
      cacheList,
      reloadFlag,
      addTabItem,
      deleteTabItem,
      clearTabList,
      setTabTitle,
      addCacheItem,
      deleteCacheItem,
      clearCacheList,
      closeCurrent,
      closePage,
      closeOther,
      closeRight,
      closeAll,
      reset,
      init,
      reloadPage,
    }
  },
  { persist: { key: 'tabs', storage: sessionStorage, pick: ['tabList', 'cacheList'] } },
)
