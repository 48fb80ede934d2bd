import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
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
import QzUserAccountPopover from './index.vue'
import { fnAnswer, installFakeServer, objAnswer } from '../../../tests/helpers/fakeCloud'

let wrapper
let calls

async function settle() {
  await flushPromises()
  await new Promise((resolve) => setTimeout(resolve, 0))
  await flushPromises()
}

async function open(props) {
  const onUpdate = vi.fn(async () => true)
  wrapper = mount(QzUserAccountPopover, {
    props: { onUpdate, ...props },
    global: { plugins: [ArcoVue, ArcoVueIcon] },
    attachTo: document.body,
  })
  wrapper.find('.arco-link').element.click()
  await settle()
  return onUpdate
}

async function type(placeholder, value) {
  const el = document.querySelector(`input[placeholder="${placeholder}"]`)
  el.value = value
  el.dispatchEvent(new Event('input'))
  await settle()
}

const clickButton = async (text) => {
  ;[...document.querySelectorAll('button, .arco-link')].find((b) => b.textContent.trim().startsWith(text)).click()
  await settle()
}

const sent = (test) => calls.filter(test).length

beforeEach(() => {
  localStorage.clear()
  vi.clearAllMocks()
  setupCloud()
  calls = installFakeServer(({ url, body }) => {
    if (url.includes('/obj/uni-captcha-co/')) return objAnswer({ captchaBase64: 'data:image/svg+xml,c' })
    if (url.endsWith('/obj/uni-id-co/sendSmsCode')) return objAnswer({})
    if (body.action === 'user/checkUserName') return fnAnswer({ code: 0, data: false })
    return fnAnswer({ code: 'action-not-found' })
  })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('account popover', () => {
  it('confirming the unchanged login name does not ask whether it is taken', async () => {
    const onUpdate = await open({ mode: 'account', defaultValue: { username: 'shop01' } })
    await type('请填写密码', 'abc123')
    await clickButton('确定')
    expect(sent((c) => c.body.action === 'user/checkUserName')).toBe(0)
    expect(onUpdate).toHaveBeenCalledWith(expect.objectContaining({ username: 'shop01', password: 'abc123' }), 'account')
  })

  it.each([
    ['ADMIN2024', '用户名不能包含admin、user等关键字', 0],
    ['myUser1', '用户名不能包含admin、user等关键字', 0],
    ['9shop', '账号格式不正确(字母+数字组合)', 0],
    ['shop02', null, 1],
  ])('login name %s', async (name, refusal, checks) => {
    const onUpdate = await open({ mode: 'account', defaultValue: { username: 'shop01' } })
    await type('请填写账号', name)
    await type('请填写密码', 'abc123')
    await clickButton('确定')
    expect(sent((c) => c.body.action === 'user/checkUserName')).toBe(checks)
    if (refusal) {
      expect(document.body.textContent).toContain(refusal)
      expect(onUpdate).not.toHaveBeenCalled()
    } else {
      expect(onUpdate).toHaveBeenCalledOnce()
    }
  })

  it('the mobile number as login name passes the rules', async () => {
    const onUpdate = await open({ mode: 'account', defaultValue: { username: '', telephone: '13900001111' } })
    await clickButton('使用手机号做为账号')
    await type('请填写密码', 'abc123')
    await clickButton('确定')
    expect(onUpdate).toHaveBeenCalledWith(expect.objectContaining({ username: 'a13900001111' }), 'account')
  })

  it('binding the number already bound sends nothing', async () => {
    await open({ mode: 'mobile', defaultValue: { mobile: '13900001111' } })
    await type('请填写手机号码', '13900001111')
    await type('填写验证码', 'ab12')
    await clickButton('发送短信验证码')
    expect(Message.warning).toHaveBeenCalledWith('手机号不对')
    expect(sent((c) => c.url.endsWith('sendSmsCode'))).toBe(0)

    await type('请填写手机号码', '13900002222')
    await clickButton('发送短信验证码')
    expect(sent((c) => c.url.endsWith('sendSmsCode'))).toBe(1)
    expect(calls.find((c) => c.url.endsWith('sendSmsCode')).body.params[0]).toEqual({
      mobile: '13900002222',
      scene: 'bind-mobile-by-sms',
      captcha: 'ab12',
    })
  })

  it('a refused change keeps the popover open with the entries', async () => {
    const onUpdate = await open({ mode: 'nickname', defaultValue: { nickname: '老王' } })
    onUpdate.mockResolvedValue(false)
    await type('请填写用户昵称', '小王')
    await clickButton('确定')
    expect(onUpdate).toHaveBeenCalledWith(expect.objectContaining({ nickname: '小王' }), 'nickname')
    expect(document.querySelector('input[placeholder="请填写用户昵称"]').value).toBe('小王')
  })
})
