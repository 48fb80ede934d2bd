import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import '../../../tests/helpers/arcoDom'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

vi.mock('@arco-design/web-vue', async (original) => ({
  ...(await original()),
  Message: { error: vi.fn(), clear: vi.fn(), success: vi.fn(), warning: vi.fn(), info: vi.fn() },
  Notification: { error: vi.fn() },
}))

import { Message } from '@arco-design/web-vue'
import { setupCloud } from '@/cloud'
import RegisterModal from './components/RegisterModal.vue'
import { fnAnswer, installFakeServer, objAnswer } from '../../../tests/helpers/fakeCloud'

// A back end whose SMS service runs in test mode unless `smsSends` is set.
function backEnd({ smsSends = false, taken = false } = {}) {
  return installFakeServer(({ url, body }) => {
    if (url.endsWith('/obj/uni-id-co/sendSmsCode'))
      return smsSends ? objAnswer({}) : objAnswer({ errCode: 'uni-id-invalid-sms-template-id', errMsg: '测试' })
    if (body.action === 'login/checkRegister') return fnAnswer({ code: 0, data: taken })
    if (body.action === 'login/register')
      return fnAnswer({ code: 0, data: { username: 'v13900001111', password: 'k3x9q2m7a', mobile: body.data.mobile } })
    return fnAnswer({ code: 'action-not-found' })
  })
}

let wrapper

async function openDialog() {
  wrapper = mount(RegisterModal, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  wrapper.vm.show()
  await flushPromises()
}

function input(placeholder) {
  return document.querySelector(`input[placeholder="${placeholder}"]`)
}

async function type(placeholder, value) {
  const el = input(placeholder)
  el.value = value
  el.dispatchEvent(new Event('input'))
  el.dispatchEvent(new Event('blur'))
  await flushPromises()
}

async function fillForm() {
  await type('请输入企业或商户名称', '新商户')
  await type('请输入联系人姓名', '张三')
  await type('请输入手机号码', '13900001111')
}

const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(text))

async function click(el) {
  el.click()
  await flushPromises()
  await new Promise((resolve) => setTimeout(resolve, 0))
  await flushPromises()
}

beforeEach(() => {
  localStorage.clear()
  vi.clearAllMocks()
  setupCloud()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('registration dialog', () => {
  it('fills the test code when the SMS service runs in test mode', async () => {
    backEnd()
    await openDialog()
    await fillForm()
    await click(button('发送短信验证码'))
    expect(input('填入手机验证码').value).toBe('480297')
    expect(Message.warning).toHaveBeenCalledWith('已启动测试模式,详情【控制台信息】')
  })

  it('sends again during the countdown and restarts it at 60', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    try {
      const calls = backEnd({ smsSends: true })
      await openDialog()
      await fillForm()
      await click(button('发送短信验证码'))
      vi.advanceTimersByTime(5000)
      await flushPromises()
      const send = button('重新发送')
      expect(send.textContent).toContain('重新发送(55)')
      expect(send.disabled).toBe(false)
      await click(send)
      expect(calls.filter((c) => c.url.endsWith('sendSmsCode'))).toHaveLength(2)
      expect(button('重新发送').textContent).toContain('重新发送(60)')
    } finally {
      vi.useRealTimers()
    }
  })

  it('refuses a taken mobile number without sending', async () => {
    const calls = backEnd({ taken: true })
    await openDialog()
    await fillForm()
    await click(button('发送短信验证码'))
    expect(document.body.textContent).toContain('校验失败, 请换一个手机号注册')
    expect(calls.filter((c) => c.url.endsWith('sendSmsCode'))).toHaveLength(0)
  })

  it('asks for consent before any call', async () => {
    const calls = backEnd()
    await openDialog()
    document.querySelector('.arco-checkbox input').click()
    await flushPromises()
    await click(button('确定'))
    expect(Message.warning).toHaveBeenCalledWith('请同意服务协议和隐私权条款')
    expect(calls).toHaveLength(0)
  })

  it.each([
    ['一', false],
    ['一二三四五六七八九十一二三四五六七', false],
    ['一二三四五六七八九十一二三四五六', true],
  ])('company name %s accepted: %s', async (name, accepted) => {
    backEnd()
    await openDialog()
    await type('请输入企业或商户名称', name)
    expect(document.body.textContent.includes('名称长度 2-16个字符')).toBe(!accepted)
  })

  it('shows the created login, then hands it over on confirm', async () => {
    backEnd()
    await openDialog()
    await fillForm()
    await click(button('发送短信验证码'))
    await click(button('确定'))
    expect(document.querySelector('[data-testid="register-username"]').textContent).toBe('v13900001111')
    expect(document.querySelector('[data-testid="register-password"]').textContent).toBe('k3x9q2m7a')
    await click(button('确定'))
    expect(wrapper.emitted('success')).toEqual([[{ username: 'v13900001111', password: 'k3x9q2m7a', mobile: '13900001111' }]])
  })
})
