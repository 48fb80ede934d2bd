import '../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import dayjs from 'dayjs'
import { centsToYuan, mapMoneyFields, yuanToCents } from '@/utils/money'
import QzInputNumber from './QzInputNumber/index.vue'
import QzInputPopover from './QzInputPopover/index.vue'
import QzInputUnitNum from './QzInputUnitNum/index.vue'
import QzDateRange from './QzDateRange/index.vue'
import QzGoodsSpecText from './QzGoodsSpecText/index.vue'
import QzGoodsUnitText from './QzGoodsUnitText/index.vue'
import QzTelephoneText from './QzTelephoneText/index.vue'

const global = { plugins: [ArcoVue, ArcoVueIcon] }
let wrapper

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

// A parent that keeps the value, as v-model does.
function mountNumber(modelValue, props = {}) {
  wrapper = mount(QzInputNumber, {
    props: { modelValue, ...props, 'onUpdate:modelValue': (value) => wrapper.setProps({ modelValue: value }) },
    global,
  })
  return wrapper.find('input')
}

async function typeAndLeave(input, text) {
  await input.trigger('focus')
  if (text !== null) {
    input.element.value = text
    await input.trigger('input')
  }
  await input.trigger('blur')
  await flushPromises()
}

describe('QzInputNumber', () => {
  it.each([
    // value, decimal, typed (null: nothing), shown after, emitted value
    [12.346, 2, null, '12.35', undefined],
    [12.346, 2, '', '12.35', undefined],
    [12.346, 2, '-', '12.35', undefined],
    [1, 3, '3.14159', '3.142', 3.142],
    ['', 2, '7', '7', 7],
    [5, 0, '2.5', '3', 3],
    [5, 2, '-0.005', '-0.01', -0.01],
  ])('%j with decimal %i, typing %j shows %s', async (value, decimal, typed, shown, emitted) => {
    const input = mountNumber(value, { decimal })
    await typeAndLeave(input, typed)
    expect(input.element.value).toBe(shown)
    expect(wrapper.emitted('update:modelValue')?.[0][0]).toBe(emitted)
    expect(wrapper.emitted('change')?.[0][0]).toBe(emitted)
  })

  it('focus moves the shown value into the placeholder; without focus the own placeholder shows', async () => {
    const input = mountNumber(8.5, { placeholder: '请输入' })
    await input.trigger('focus')
    expect([input.element.value, input.attributes('placeholder')]).toEqual(['', '8.5'])
    await input.trigger('blur')
    expect([input.element.value, input.attributes('placeholder')]).toEqual(['8.5', '请输入'])
    expect(wrapper.emitted('focus')).toHaveLength(1)
  })

  it('shows a value the parent corrects right after the blur', async () => {
    vi.useFakeTimers()
    wrapper = mount(QzInputNumber, { props: { modelValue: 1, 'onUpdate:modelValue': () => {} }, global })
    const input = wrapper.find('input')
    await typeAndLeave(input, '500')
    await wrapper.setProps({ modelValue: 99 })
    vi.advanceTimersByTime(100)
    await flushPromises()
    expect(input.element.value).toBe('99')
  })
})

describe('QzInputUnitNum', () => {
  const UNITS = [
    { unit: '瓶', scale: 1 },
    { unit: '箱', scale: 12, desc: '(=12瓶)' },
  ]
  const fields = () => wrapper.findAll('input').map((input) => input.element.value)
  const suffixes = () => wrapper.findAll('.arco-input-suffix').map((el) => el.text())

  it.each([
    // value, the field edited (0: 箱, 1: 瓶), typed, new value, shown after
    [27, 1, '15', 39, ['3', '3']],
    [27, 0, '1', 15, ['1', '3']],
    [27, 1, '14', 38, ['3', '2']],
    [0, 1, '2.5', 2.5, ['0', '2.5']],
    [-27, 0, '-1', -15, ['-1', '-3']],
  ])('%s: field %i set to %s gives %s', async (value, index, typed, next, shown) => {
    wrapper = mount(QzInputUnitNum, {
      props: { modelValue: value, unitList: UNITS, 'onUpdate:modelValue': (v) => wrapper.setProps({ modelValue: v }) },
      global,
    })
    expect(suffixes()).toEqual(['箱', '瓶'])
    const input = wrapper.findAll('input')[index]
    await input.trigger('focus')
    input.element.value = typed
    await input.trigger('input')
    await input.trigger('blur')
    await flushPromises()
    expect(wrapper.emitted('update:modelValue').at(-1)[0]).toBe(next)
    expect(fields()).toEqual(shown)
  })

  it('shows 27 as 2箱3瓶, read-only when asked', () => {
    wrapper = mount(QzInputUnitNum, { props: { modelValue: 27, unitList: [...UNITS].reverse(), readonly: true }, global })
    expect(fields()).toEqual(['2', '3'])
    expect(wrapper.findAll('input').every((input) => input.element.readOnly)).toBe(true)
  })
})

describe('money in yuan on the form, fen on the wire', () => {
  it('a record loaded and saved untouched comes back the same, hidden prices, flags and texts included', () => {
    const wire = {
      price: 1234.5,
      cost_price: 800,
      bid_price: '250',
      min_price: 0,
      market_price: '',
      sku_diff_price: true,
      price_range_text: '12.345~20',
      total_money: -1005,
      goods_cnt: 3,
    }
    const form = mapMoneyFields(structuredClone(wire), centsToYuan)
    expect(form).toMatchObject({ price: 12.345, cost_price: 8, bid_price: 2.5, sku_diff_price: true, goods_cnt: 3 })
    const saved = mapMoneyFields(structuredClone(form), yuanToCents)
    expect(saved).toEqual({ ...wire, bid_price: 250, market_price: 0 })
    expect(mapMoneyFields(mapMoneyFields(structuredClone(saved), centsToYuan), yuanToCents)).toEqual(saved)
  })

  it('a price edited in the field reaches the wire exact to a tenth of a fen', async () => {
    const input = mountNumber(centsToYuan(1234.5), { decimal: 3 })
    expect(input.element.value).toBe('12.345')
    await typeAndLeave(input, '12.3456')
    expect(yuanToCents(wrapper.emitted('update:modelValue')[0][0])).toBe(1234.6)
  })
})

describe('QzDateRange', () => {
  it('shows only known presets, in the given order; a preset sets the range and is marked', async () => {
    wrapper = mount(QzDateRange, {
      props: { showList: ['last7Day', 'tomorrow', 'today', '__proto__'], showPicker: false },
      global,
    })
    const buttons = wrapper.findAll('button')
    expect(buttons.map((b) => b.text())).toEqual(['近7天', '今日'])
    await buttons[0].trigger('click')
    const range = [dayjs().subtract(6, 'day').startOf('day').valueOf(), dayjs().endOf('day').valueOf()]
    expect(wrapper.emitted('update:modelValue')[0][0]).toEqual(range)
    expect(wrapper.emitted('change')[0][0]).toEqual(range)
    expect(wrapper.findAll('button')[0].classes()).toContain('arco-btn-outline')
  })

  it('a confirmed pick clears the marked preset and is emitted', async () => {
    wrapper = mount(QzDateRange, { props: { showList: ['today'] }, global })
    await wrapper.find('button').trigger('click')
    wrapper.findComponent({ name: 'RangePicker' }).vm.$emit('ok', [1000, 2000])
    await flushPromises()
    expect(wrapper.emitted('change').at(-1)[0]).toEqual([1000, 2000])
    expect(wrapper.find('button').classes()).not.toContain('arco-btn-outline')
  })

  it('hideBtn hides the presets', () => {
    wrapper = mount(QzDateRange, { props: { hideBtn: true, showPicker: false }, global })
    expect(wrapper.findAll('button')).toHaveLength(0)
  })
})

describe('display texts', () => {
  it.each([
    ['QzTelephoneText', { telephone: '13812345678' }, '138****5678', QzTelephoneText],
    ['QzTelephoneText', { telephone: '138-12345678' }, '138-12345678', QzTelephoneText],
    ['QzTelephoneText', { telephone: '1381234567' }, '1381234567', QzTelephoneText],
    ['QzTelephoneText', { telephone: '' }, '', QzTelephoneText],
    ['QzGoodsUnitText', { unit: '瓶', unitList: [{ unit: '瓶' }, { unit: '箱', desc: '(=12瓶)' }] }, '瓶 / 箱(=12瓶)', QzGoodsUnitText],
    ['QzGoodsUnitText', { unit: '件', unitList: [] }, '件', QzGoodsUnitText],
    ['QzGoodsSpecText', { spec: '大号', specList: [] }, '规格：大号', QzGoodsSpecText],
    ['QzGoodsSpecText', { spec: '大号', hideLabel: true }, '大号', QzGoodsSpecText],
    ['QzGoodsSpecText', { specList: [{ name: '颜色', values: ['红', '蓝'] }, { name: '尺码', values: ['L'] }] }, '颜色：红/蓝尺码：L', QzGoodsSpecText],
  ])('%s %j → %s', (_, props, text, component) => {
    wrapper = mount(component, { props, global })
    expect(wrapper.text()).toBe(text)
  })

  it('the eye shows the whole number', async () => {
    wrapper = mount(QzTelephoneText, { props: { telephone: '13812345678' }, global })
    await wrapper.find('.arco-icon-eye-invisible').trigger('click')
    expect(wrapper.text()).toBe('13812345678')
  })
})

describe('QzInputPopover', () => {
  async function openWith(onUpdate) {
    wrapper = mount(QzInputPopover, { props: { title: '备注', content: '旧', onUpdate }, global, attachTo: document.body })
    await wrapper.find('.arco-link').trigger('click')
    await flushPromises()
  }
  const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text)

  it.each([
    ['true closes', async () => true, false],
    ['false stays open', async () => false, true],
    ['an exception stays open', async () => Promise.reject(new Error('x')), true],
  ])('%s', async (_, answer, open) => {
    const onUpdate = vi.fn(answer)
    await openWith(onUpdate)
    const field = document.querySelector('input[placeholder="请填写"]')
    expect(field.value).toBe('旧')
    button('确定').click()
    await flushPromises()
    expect(onUpdate).toHaveBeenCalledWith('旧')
    expect(wrapper.findComponent({ name: 'Popover' }).props('popupVisible')).toBe(open)
  })
})
