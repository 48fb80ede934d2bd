import { onScopeDispose, watch } from 'vue'
import Sortable from 'sortablejs'

/**
 * Lets closable tabs be dragged; the store's list follows the drop. Affix tabs stay put.
 * The tab list element comes and goes with "页签显示", so the drag follows it: a new
 * element gets a new drag instance, and the old one is destroyed with its element or scope.
 */
export function useTabDrag(tabsRef, tabsStore) {
  let sortable = null
  const destroy = () => {
    sortable?.destroy()
    sortable = null
  }
  watch(
    () => tabsRef.value?.$el?.querySelector('.arco-tabs-nav-tab-list') ?? null,
    (list) => {
      destroy()
      if (list) sortable = createSortable(list, tabsStore)
    },
    { flush: 'post', immediate: true },
  )
  onScopeDispose(destroy)
}

function createSortable(list, tabsStore) {
  return Sortable.create(list, {
    animation: 300,
    draggable: '.arco-tabs-tab',
    filter: (_, target) => isAffix(tabsStore, target, list),
    onMove: (event) => !isAffix(tabsStore, event.related, list),
    onEnd: ({ item, oldIndex, newIndex }) => {
      if (oldIndex === newIndex) return
      // Put the node back and let Vue render the new order from the store.
      list.removeChild(item)
      list.insertBefore(item, list.children[oldIndex] ?? null)
      const tabs = [...tabsStore.tabList]
      const [moved] = tabs.splice(oldIndex, 1)
      tabs.splice(newIndex, 0, moved)
      tabsStore.tabList = tabs
    },
  })
}

function isAffix(tabsStore, element, list) {
  const index = [...list.querySelectorAll('.arco-tabs-tab')].indexOf(element)
  return Boolean(tabsStore.tabList[index]?.meta?.affix)
}
