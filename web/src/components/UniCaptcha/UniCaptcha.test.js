import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'

vi.mock('@/api/login', () => ({ getImageCaptcha: vi.fn(async () => ({ captchaBase64: 'data:image/png;base64,AA==' })) }))
const { default: UniCaptcha } = await import('./index.vue')

describe('UniCaptcha', () => {
  it('takes an input-like binding as its own properties, not as attributes of the image', () => {
    const wrapper = mount(UniCaptcha, {
      props: { scene: 'login-by-pwd', focus: true, modelValue: 'AB12', value: 'AB12' },
      global: { plugins: [ArcoVue] },
    })
    expect(wrapper.props()).toMatchObject({ focus: true, modelValue: 'AB12', value: 'AB12' })
    expect(wrapper.html()).not.toMatch(/modelvalue|focus=|value="AB12"/i)
  })
})
