import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import Sortable from 'sortablejs'
import { useTabDrag } from '@/layout/components/Tabs/useTabDrag'

// Stands in for the tabs component: its element holds the list the drag binds to.
const TabsStub = defineComponent({
  render: () => h('div', [h('div', { class: 'arco-tabs-nav-tab-list' }, [h('div', { class: 'arco-tabs-tab' })])]),
})

function mountTabs(shown) {
  const visible = ref(shown)
  const wrapper = mount(
    defineComponent({
      setup() {
        const tabsRef = ref()
        useTabDrag(tabsRef, { tabList: [] })
        return () => (visible.value ? h(TabsStub, { ref: tabsRef }) : h('span'))
      },
    }),
    { attachTo: document.body },
  )
  const list = () => document.querySelector('.arco-tabs-nav-tab-list')
  return { wrapper, visible, list }
}

describe('tab drag', () => {
  it('binds when the tab bar appears after mounting, and again after it was hidden', async () => {
    const { wrapper, visible, list } = mountTabs(false)
    visible.value = true
    await nextTick()
    const first = list()
    expect(Sortable.get(first)).toBeTruthy()

    visible.value = false
    await nextTick()
    expect(Sortable.get(first)).toBeFalsy()
    visible.value = true
    await nextTick()
    expect(Sortable.get(list())).toBeTruthy()
    wrapper.unmount()
  })

  it('destroys the drag with the layout that held it', async () => {
    const { wrapper, list } = mountTabs(true)
    await nextTick()
    const element = list()
    expect(Sortable.get(element)).toBeTruthy()
    wrapper.unmount()
    expect(Sortable.get(element)).toBeFalsy()
  })
})
