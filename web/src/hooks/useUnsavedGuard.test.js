// The unsaved-work guard: a form's tab asks before it closes only while the form differs from
// what it last loaded or saved, and forgets the page once it is gone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, reactive } from 'vue'
import { Modal } from '@arco-design/web-vue'
import { confirmClose, useUnsavedGuard } from './useUnsavedGuard'

vi.mock('@/hooks/useRoute', () => ({ useRoute: () => ({ route: { path: '/sales/orders/ordersCreate' } }) }))

let guard
let form
const Page = defineComponent({
  setup() {
    form = reactive({ remark: '', lines: [] })
    guard = useUnsavedGuard(() => form)
    guard.markClean()
    return () => h('div')
  },
})

let answer
beforeEach(() => {
  answer = true
  vi.spyOn(Modal, 'confirm').mockImplementation((options) => (answer ? options.onOk() : options.onCancel()))
})
afterEach(() => vi.restoreAllMocks())

describe('unsaved work guard', () => {
  it('lets a clean form close without a word', async () => {
    mount(Page)
    expect(await confirmClose(['/sales/orders/ordersCreate', '/home'])).toBe(true)
    expect(Modal.confirm).not.toHaveBeenCalled()
  })

  it('asks while the form holds changes, and the answer decides', async () => {
    mount(Page)
    form.lines.push({ goods_name: '可乐', goods_cnt: 2 })
    answer = false
    expect(await confirmClose(['/sales/orders/ordersCreate'])).toBe(false)
    expect(await guard.confirmReplace()).toBe(false)
    answer = true
    expect(await guard.confirmLeave()).toBe(true)
    expect(Modal.confirm).toHaveBeenCalledTimes(3)
    guard.markClean()
    expect(await confirmClose(['/sales/orders/ordersCreate'])).toBe(true)
    expect(Modal.confirm).toHaveBeenCalledTimes(3)
  })

  it('forgets a page that is gone', async () => {
    const wrapper = mount(Page)
    form.remark = '改过'
    wrapper.unmount()
    expect(await confirmClose(['/sales/orders/ordersCreate'])).toBe(true)
    expect(Modal.confirm).not.toHaveBeenCalled()
  })
})
