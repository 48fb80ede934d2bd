// A list opened with `type` "create" opens its add dialog once the page is there: also when the
// page arrives through the frame's out-in transition, which mounts it only after the old page left.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, reactive, ref, shallowRef, Transition } from 'vue'
import { useCreateQuery } from './useCreateQuery'

const route = reactive({ path: '/home', fullPath: '/home', query: {} })
vi.mock('vue-router', () => ({ useRoute: () => route }))

const opened = []
const Home = defineComponent({ name: 'Home', render: () => h('div', 'home') })
// A list page whose dialog is a child reached by a template ref, as the pages have it.
const Dialog = defineComponent({ name: 'Dialog', setup: (_, { expose }) => expose({ add: () => opened.push('add') }), render: () => h('div') })
const ListPage = defineComponent({
  name: 'ListPage',
  setup() {
    const dialogRef = ref()
    useCreateQuery(() => dialogRef.value?.add())
    return () => h('div', [h(Dialog, { ref: dialogRef })])
  },
})

afterEach(() => {
  opened.length = 0
  Object.assign(route, { path: '/home', fullPath: '/home', query: {} })
})

describe('a list opened to add', () => {
  it('opens its dialog when it arrives through the out-in page transition', async () => {
    const current = shallowRef(Home)
    const frame = mount(
      defineComponent({ render: () => h(Transition, { name: 'fade', mode: 'out-in' }, () => h(current.value, { key: current.value.name })) }),
      { global: { stubs: { transition: false } } },
    )
    Object.assign(route, { path: '/list', fullPath: '/list?type=create', query: { type: 'create' } })
    current.value = ListPage
    for (let frameCount = 0; frameCount < 10 && !frame.findComponent(ListPage).exists(); frameCount += 1) {
      await new Promise((resolve) => setTimeout(resolve, 20))
      await flushPromises()
    }
    await nextTick()
    expect(frame.findComponent(ListPage).exists()).toBe(true)
    expect(opened).toEqual(['add'])

    // Sent there again while it shows: once more; the same address again: not.
    Object.assign(route, { fullPath: '/list', query: {} })
    await nextTick()
    Object.assign(route, { fullPath: '/list?type=create&t=2', query: { type: 'create', t: '2' } })
    await nextTick()
    await nextTick()
    expect(opened).toEqual(['add', 'add'])
  })
})
