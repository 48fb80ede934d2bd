import Sortable from 'sortablejs'

/** Lets closable tabs be dragged; the store's list follows the drop. Affix tabs stay put. */
export function useTabDrag(tabsRef, tabsStore) {
  const list = tabsRef.value?.$el?.querySelector('.arco-tabs-nav-tab-list')
  if (!list) return null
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
