import '../../../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { listBatch, querySerialNo } from '@/api/stockTrace'
import BatchNoModal from './BatchNoModal.vue'
import SerialNoModal from './SerialNoModal.vue'

vi.mock('@/api/stockTrace', () => ({ listBatch: vi.fn(), queryBatch: vi.fn(), querySerialNo: vi.fn(), listSerialNo: vi.fn() }))
vi.mock('@/api/goods', () => ({ getGoods: vi.fn(async () => ({ data: { unit_list: [{ unit: '瓶', scale: 1 }] } })) }))

const GOODS = { goods_id: 'g1', goods_sku_id: '', goods_name: '酸奶', goods_spec: '原味', goods_unit: '瓶' }
let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

async function mountDialog(component) {
  wrapper = mount(component, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}
const modal = () => document.querySelector('.arco-modal')
// jsdom runs no transitions, so a closed dialog stays in the page: ask the dialog itself.
const modalShown = () => wrapper.findComponent({ name: 'Modal' }).props('visible')
const okButton = () => [...modal().querySelectorAll('button')].find((button) => button.textContent.trim() === '确定')
async function press(button) {
  button.click()
  await flushPromises()
}

describe('batch dialog', () => {
  it('fills a stock-out of 25 from batches of 10 oldest first and hands back what moves', async () => {
    listBatch.mockResolvedValue({ data: { data: [10, 10, 10].map((quantity, i) => ({ _id: `b${i}`, bn: `B${i}`, quantity })) } })
    const success = vi.fn()
    await mountDialog(BatchNoModal)
    await wrapper.vm.open({ goods: GOODS, warehouseId: 'w1', warehouseName: '主仓库', type: 'outstock', quantity: 25, unit: '瓶', success })
    await flushPromises()

    expect(listBatch).toHaveBeenCalledWith(expect.objectContaining({ warehouseId: 'w1', goodsId: 'g1', type: 'normal', pageSize: 1000, sortField: ['create_time', 'asc'] }))
    expect(wrapper.vm.rows.map((row) => row.quantity)).toEqual([10, 10, 5])
    expect(modal().textContent).toContain('批次出库')
    expect(modal().textContent).toContain('酸奶（原味）')
    expect(modal().textContent).toContain('本次待出库：25瓶')
    expect(modal().textContent.replace(/\s+/g, '')).toContain('已录数量：25/25瓶')

    await press(okButton())
    expect(success).toHaveBeenCalledWith({
      quantity: 25,
      list: [10, 10, 5].map((quantity, i) => expect.objectContaining({ bn: `B${i}`, bn_id: `b${i}`, quantity })),
    })
    await flushPromises()
    expect(modalShown()).toBe(false)
  })

  it('keeps the dialog open when the form refuses the entries', async () => {
    const error = vi.spyOn(Message, 'error')
    await mountDialog(BatchNoModal)
    await wrapper.vm.open({ goods: GOODS, type: 'instock', quantity: 12, unit: '瓶', success: () => Promise.reject(new Error('总数量不能超过 5 瓶')) })
    await flushPromises()
    expect(wrapper.vm.rows).toEqual([expect.objectContaining({ quantity: 12, period_num: 365 })])
    await press(okButton())
    expect(error).toHaveBeenCalledWith('总数量不能超过 5 瓶')
    expect(modalShown()).toBe(true)
  })
})

describe('serial-number dialog', () => {
  it('adds a pasted list once and warns when nothing is new', async () => {
    const warning = vi.spyOn(Message, 'warning')
    const success = vi.fn()
    await mountDialog(SerialNoModal)
    wrapper.vm.open({ goods: GOODS, type: 'instock', quantity: 2, success })
    await flushPromises()
    const paste = modal().querySelector('textarea')
    const add = [...modal().querySelectorAll('button')].find((button) => button.textContent.trim() === '添加')
    for (const round of [1, 2]) {
      paste.value = 'A1，A2\nA1'
      paste.dispatchEvent(new Event('input'))
      await flushPromises()
      await press(add)
      expect(wrapper.vm.list.map((item) => item.sn)).toEqual(['A1', 'A2'])
      expect(warning).toHaveBeenCalledTimes(round - 1)
    }
    expect(warning).toHaveBeenCalledWith('序列号已存在，未新增')
    await press(okButton())
    expect(success).toHaveBeenCalledWith([
      { sn: 'A1', remark: '' },
      { sn: 'A2', remark: '' },
    ])
  })

  it.each([
    [{ sn: 'SN1', state: 2 }, '该序列号已出库：SN1'],
    [{ sn: 'SN1', state: 4 }, '该序列号不可用：SN1'],
    [null, '该序列号不在库：SN1'],
  ])('refuses a scanned serial number %j on a stock-out', async (record, text) => {
    const error = vi.spyOn(Message, 'error')
    querySerialNo.mockResolvedValue({ data: record })
    await mountDialog(SerialNoModal)
    wrapper.vm.open({ goods: GOODS, warehouseId: 'w1', type: 'outstock', quantity: 1 })
    await flushPromises()
    const scan = modal().querySelector('input')
    scan.value = ' SN1 '
    scan.dispatchEvent(new Event('input'))
    scan.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', keyCode: 13 }))
    await flushPromises()
    expect(querySerialNo).toHaveBeenCalledWith({ warehouseId: 'w1', goodsId: 'g1', goodsSkuId: '', keyword: 'SN1' })
    expect(error).toHaveBeenCalledWith(text)
    expect(wrapper.vm.list).toEqual([])
  })
})
