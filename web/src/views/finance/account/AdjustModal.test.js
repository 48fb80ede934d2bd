// The balance dialog shows money as money: 12.30, not 12.3; 100.00, not 100.
import '../../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import AdjustModal from './AdjustModal.vue'

vi.mock('@/api/account', () => ({ listCorrections: vi.fn(async () => ({ data: { data: [], total: 0 } })), modifyAccountBalance: vi.fn(async () => ({})) }))

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const balanceInputs = () =>
  ['之前余额', '当前余额'].map((label) =>
    [...document.querySelectorAll('.arco-form-item')].find((item) => item.querySelector('.arco-form-item-label')?.textContent.includes(label)).querySelector('input'),
  )

describe('balance dialog', () => {
  it.each([
    [1230, '12.30'],
    [10000, '100.00'],
    [0, '0.00'],
    [-505, '-5.05'],
  ])('an account of %i fen shows %s before and after', async (balance, shown) => {
    wrapper = mount(AdjustModal, { attachTo: document.body, global: { plugins: [ArcoVue] } })
    wrapper.vm.edit('a1', { name: '工商银行', code: '20', balance })
    await flushPromises()
    expect(balanceInputs().map((input) => input.value)).toEqual([shown, shown])
  })
})
