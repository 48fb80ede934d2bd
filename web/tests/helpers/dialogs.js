// Driving an Arco dialog on the page body as a user does: open it, type into its fields by their
// prompt, press 确定, see whether it is still open.
import './arcoDom'
import { afterEach, beforeEach, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

const mounted = []

export function mountDialog(component) {
  const wrapper = mount(component, { attachTo: document.body, global: { plugins: [ArcoVue, ArcoVueIcon] } })
  mounted.push(wrapper)
  return wrapper
}

// Each case of the calling file on fresh stores, with its success notices caught (a spy on
// `Message.success`) and its dialogs gone afterwards.
export function setUpDialogs() {
  beforeEach(() => {
    setActivePinia(createPinia())
    vi.spyOn(Message, 'success').mockImplementation(() => {})
  })
  afterEach(() => {
    mounted.splice(0).forEach((wrapper) => wrapper.unmount())
    document.body.innerHTML = ''
    vi.clearAllMocks()
    vi.restoreAllMocks()
  })
}

export const modal = () => document.body.querySelector('.arco-modal')
export const field = (placeholder) => modal().querySelector(`[placeholder="${placeholder}"]`)
export const isOpen = () => Boolean(modal()) && modal().style.display !== 'none' && modal().parentElement.style.display !== 'none'

export async function type(placeholder, value) {
  const input = field(placeholder)
  input.value = value
  input.dispatchEvent(new Event('input'))
  // Number fields take what was typed when they lose the focus.
  input.dispatchEvent(new Event('blur'))
  await flushPromises()
}

export async function confirm() {
  ;[...modal().querySelectorAll('button')].find((button) => button.textContent.trim() === '确定').click()
  await flushPromises()
}
