// The save dialog of a template: its own rules, and the setting fields it edits through
// "属性设置" before the form goes to the caller.
import '../../../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import TplConfirmModal from './TplConfirmModal.vue'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const modal = (title) => [...document.querySelectorAll('.arco-modal')].find((box) => box.querySelector('.arco-modal-title')?.textContent.trim() === title)
const byText = (root, selector, text) => [...root.querySelectorAll(selector)].find((el) => el.textContent.trim() === text)
const inputOf = (root, label) => [...root.querySelectorAll('.arco-form-item')].find((item) => item.querySelector('.arco-form-item-label')?.textContent.includes(label)).querySelector('input')
const messages = (root) => [...root.querySelectorAll('.arco-form-item-message')].map((el) => el.textContent.trim()).filter(Boolean)

async function type(root, label, value) {
  const input = inputOf(root, label)
  input.value = value
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}

async function ok(title) {
  modal(title).querySelector('.arco-modal-footer .arco-btn-primary').click()
  await flushPromises()
}

async function open(data) {
  wrapper = mount(TplConfirmModal, { attachTo: document.body, global: { plugins: [ArcoVue, ArcoVueIcon] } })
  const onSuccess = vi.fn()
  wrapper.vm.show({ title: '保存模板', data, onSuccess })
  await flushPromises()
  return onSuccess
}

describe('template save dialog', { timeout: 30000 }, () => {
  it('adds a setting field whose name passes the rules, and hands the template over with it', async () => {
    const onSuccess = await open({ name: '我的模板', orders_type: ['sales'], options: { enable: false, views: [], data: {} } })
    byText(modal('保存模板'), '.arco-btn', '新增模板属性').click()
    await flushPromises()
    const field = modal('属性设置')
    expect(inputOf(field, '属性名称').value).toBe('文本框')

    for (const [name, message] of [
      ['1abc', '标识由字母+数字+下划线组成'],
      ['a-b', '标识由字母+数字+下划线组成'],
      ['ab', '长度3～15个字符'],
      ['', '字段标识不能为空'],
    ]) {
      await type(field, '属性字段', name)
      await ok('属性设置')
      expect(messages(field), name).toContain(message)
    }
    expect(onSuccess).not.toHaveBeenCalled()

    await type(field, '属性字段', 'shop_no2')
    await ok('属性设置')
    expect(modal('保存模板').textContent).toContain('shop_no2')
    await ok('保存模板')
    expect(onSuccess).toHaveBeenCalledTimes(1)
    const [saved] = onSuccess.mock.calls[0]
    expect(saved).toMatchObject({ name: '我的模板', orders_type: ['sales'], state: 1 })
    expect(saved.options.views).toEqual([expect.objectContaining({ label: '文本框', name: 'shop_no2', inputType: 'text' })])
    expect(saved.options.enable).toBe(true)
  })

  it.each([
    ['', '请输入模板名称'],
    ['两个', '长度在 3 - 10个字符'],
    ['十一个字的模板名称太长', '长度在 3 - 10个字符'],
  ])('refuses the name %j with %s', async (name, message) => {
    const onSuccess = await open({ name })
    await ok('保存模板')
    expect(messages(modal('保存模板'))).toContain(message)
    expect(onSuccess).not.toHaveBeenCalled()
  })
})
