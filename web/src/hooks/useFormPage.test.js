// A kept-alive form page: which addresses start it over, and what saving and 取消 leave behind.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, reactive } from 'vue'
import { Message, Modal } from '@arco-design/web-vue'
import { useFormPage } from './useFormPage'

const route = reactive({ name: 'Create', path: '/x/create', fullPath: '/x/create?t=1', query: { t: '1' } })
const router = { push: vi.fn() }
const closeCurrent = vi.fn()
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => ({ route, router, closeCurrent }) }))

let page
let form
const open = vi.fn(() => {
  form.remark = ''
})
const onLeave = vi.fn()
const Page = defineComponent({
  setup() {
    form = reactive({ remark: '' })
    page = useFormPage({ snapshot: () => form, routeName: 'Create', open, onLeave })
    return () => h('div')
  },
})

let answer
beforeEach(() => {
  Object.assign(route, { name: 'Create', fullPath: '/x/create?t=1' })
  answer = true
  vi.spyOn(Modal, 'confirm').mockImplementation((options) => (answer ? options.onOk() : options.onCancel()))
  vi.spyOn(Message, 'success').mockImplementation(() => {})
})
afterEach(() => vi.clearAllMocks())

const goTo = async (fullPath, name = 'Create') => {
  Object.assign(route, { name, fullPath })
  await flushPromises()
}

describe('kept-alive form page', () => {
  it('starts over on a new address of its own, after asking while it holds changes', async () => {
    mount(Page)
    await flushPromises()
    expect(open).toHaveBeenCalledTimes(1)
    await goTo('/x/list', 'List')
    await goTo('/x/create?t=1')
    expect(open).toHaveBeenCalledTimes(1)

    form.remark = '打过的字'
    answer = false
    await goTo('/x/create?t=2')
    expect(Modal.confirm).toHaveBeenCalledTimes(1)
    expect([open.mock.calls.length, form.remark]).toEqual([1, '打过的字'])
    // The refused address is this opening now: coming back to the tab asks no more.
    await goTo('/x/list', 'List')
    await goTo('/x/create?t=2')
    expect(Modal.confirm).toHaveBeenCalledTimes(1)

    answer = true
    await goTo('/x/create?t=3')
    expect([open.mock.calls.length, form.remark]).toEqual([2, ''])
  })

  it('closes after a save, opens the saved record, and starts over at the same address later', async () => {
    mount(Page)
    await flushPromises()
    form.remark = '已保存'
    page.finish('/x/detail/9', { type: 'income' })
    expect(Message.success).toHaveBeenCalledWith('保存成功')
    expect(closeCurrent).toHaveBeenCalledTimes(1)
    expect(router.push).toHaveBeenCalledWith({ path: '/x/detail/9', query: { t: expect.any(Number), type: 'income' } })
    await goTo('/x/list', 'List')
    await goTo('/x/create?t=1')
    expect(Modal.confirm).not.toHaveBeenCalled()
    expect(open).toHaveBeenCalledTimes(2)
  })

  it('closes on 取消 only when the clerk agrees to drop his changes', async () => {
    mount(Page)
    await flushPromises()
    form.remark = '未保存'
    answer = false
    await page.cancel()
    expect([onLeave.mock.calls.length, closeCurrent.mock.calls.length]).toEqual([0, 0])
    answer = true
    await page.cancel()
    expect([onLeave.mock.calls.length, closeCurrent.mock.calls.length]).toEqual([1, 1])
  })
})
