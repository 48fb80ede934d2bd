import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

vi.mock('@arco-design/web-vue', async (original) => ({
  ...(await original()),
  Message: { success: vi.fn(), error: vi.fn() },
}))

import { Message } from '@arco-design/web-vue'
import { downloadUrl } from '@/utils/file'
import QzExportModal from './index.vue'
import { installFakeShell, removeFakeShell } from '../../../tests/helpers/fakeShell'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  removeFakeShell()
  vi.clearAllMocks()
})

const OPTIONS = [
  { label: '导出明细', value: 'hasDetail', desc: '每行一个商品' },
  { label: '导出成本', value: 'hasCostProfit', disabled: true },
]

async function open(props) {
  wrapper = mount(QzExportModal, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  wrapper.vm.show({ options: OPTIONS, ...props })
  await flushPromises()
}
const button = (text) => [...document.querySelectorAll('.arco-modal button')].find((b) => b.textContent.trim() === text)
const isOpen = () => wrapper.findComponent({ name: 'Modal' }).props('visible')

describe('QzExportModal', () => {
  it('hands the ticked options to onConfirm, then says so and closes', async () => {
    const onConfirm = vi.fn(async () => {})
    await open({ onConfirm })
    expect(document.querySelector('.arco-modal').textContent).toContain('即将导出单据数据，请确认操作')
    document.querySelector('.arco-modal input[type=checkbox]').click()
    button('立即导出').click()
    await flushPromises()
    expect(onConfirm).toHaveBeenCalledWith({ hasDetail: true, hasCostProfit: false })
    expect(Message.success).toHaveBeenCalledWith('导出成功！')
    expect(isOpen()).toBe(false)
  })

  it('a save the shell refuses is reported as a failure and the dialog stays', async () => {
    installFakeShell({
      'plugin:dialog|save': () => '/root/a.xlsx',
      'plugin:http|fetch': () => Promise.reject(new Error('url not allowed')),
    })
    await open({ onConfirm: () => downloadUrl('http://127.0.0.1:5180/file/export/a.xlsx', '商品.xlsx') })
    button('立即导出').click()
    await flushPromises()
    expect(Message.success).not.toHaveBeenCalled()
    expect(Message.error).toHaveBeenCalledWith('导出失败！url not allowed')
    expect(isOpen()).toBe(true)
  })

  it.each([
    ['onCancel answering false keeps it open', async () => false, true],
    ['without onCancel it closes', undefined, false],
  ])('%s', async (_, onCancel, stays) => {
    await open({ onCancel })
    button('取消').click()
    await flushPromises()
    expect(isOpen()).toBe(stays)
  })
})
