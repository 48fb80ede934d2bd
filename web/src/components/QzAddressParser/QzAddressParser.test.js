import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'

vi.mock('@/utils/common', async (original) => ({ ...(await original()), sleep: () => Promise.resolve(), readClipboard: vi.fn() }))
const { readClipboard } = await import('@/utils/common')
const { default: QzAddressParser } = await import('./index.vue')

let wrapper
afterEach(() => wrapper?.unmount())

async function parse(props) {
  wrapper = mount(QzAddressParser, { props, global: { plugins: [ArcoVue] } })
  await wrapper.vm.parse()
  await flushPromises()
  return wrapper.emitted('submit')?.[0]?.[0]
}

describe('address parser', () => {
  it('fills contact, mobile, region code and address from pasted text', async () => {
    const result = await parse({ modelValue: '张三 13800138000 安徽省合肥市蜀山区某路1号', autoClear: true })
    expect(result).toMatchObject({ name: '张三', mobile: '13800138000', province: '安徽省', city: '合肥市', area: '蜀山区', code: '340104', details: '某路1号' })
    expect(wrapper.emitted('update:modelValue').at(-1)).toEqual([''])
  })

  it('parses the clipboard text raw when the box is blank: no HTML entities reach the result', async () => {
    readClipboard.mockResolvedValue('李四&王五 13900139000 北京市朝阳区建国路88号<A座>')
    const result = await parse({ modelValue: '' })
    expect(result.name).not.toContain('&amp;')
    expect(`${result.name} ${result.details}`).toContain('&')
    expect(result.details).toContain('<A座>')
    expect(result.code).toBe('110105')
  })
})
