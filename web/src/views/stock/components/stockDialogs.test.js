import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

vi.mock('@arco-design/web-vue', async (original) => ({
  ...(await original()),
  Message: { success: vi.fn(), error: vi.fn(), warning: vi.fn() },
  Modal: { confirm: vi.fn() },
}))
vi.mock('@/api/stockGoods', () => ({
  getGoodsSkuStockData: vi.fn(),
  updateGoodsStock: vi.fn(),
  updateGoodsCostPrice: vi.fn(),
  deleteStockGoods: vi.fn(),
}))
vi.mock('@/api/stockWarning', () => ({ updateGoodsWarn: vi.fn() }))
vi.mock('@/api/warehouse', () => ({ listWarehouse: vi.fn(async () => ({ data: [{ _id: 'w1', name: '主仓', state: 1 }] })) }))
vi.mock('@/hooks/useGoods', async () => {
  const { ref } = await vi.importActual('vue')
  return { useGoods: () => ({ categoryList: ref([]), loadCategoryData: vi.fn(async () => {}) }) }
})
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))

const { Message, Modal } = await import('@arco-design/web-vue')
const api = await import('@/api/stockGoods')
const { updateGoodsWarn } = await import('@/api/stockWarning')
const { default: StockQtyModal } = await import('./StockQtyModal.vue')
const { default: WarningSetModal } = await import('./WarningSetModal.vue')

const GOODS = { _id: 'g1', name: '可乐', unit: '瓶', cost_price: 250, unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12 }] }
const RECORDS = [
  { stock_id: 's1', sku_id: 'red', sku_name: '红', unit: '瓶', remain_count: 5, holding_count: 0, cost_price: 200, expire: false },
  { stock_id: '', sku_id: 'blue', sku_name: '蓝', unit: '瓶', remain_count: 0, holding_count: 0, cost_price: 250, expire: false },
]

let wrapper
const mountDialog = (component) => {
  wrapper = mount(component, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  return wrapper
}
const button = (text) => [...document.querySelectorAll('.arco-modal button')].find((b) => b.textContent.trim() === text)
const isOpen = () => wrapper.findComponent({ name: 'Modal' }).props('visible')

beforeEach(() => {
  vi.clearAllMocks()
  api.getGoodsSkuStockData.mockResolvedValue({ data: RECORDS.map((row) => ({ ...row })) })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('StockQtyModal', () => {
  it('names the SKU of a row below zero and sends nothing', async () => {
    mountDialog(StockQtyModal)
    await wrapper.vm.open({ goods: GOODS, warehouseId: 'w1', mode: 'stock' })
    await flushPromises()
    wrapper.vm.$.setupState.rows[1].remain_count = -1
    button('保存提交').click()
    await flushPromises()
    expect(Message.warning).toHaveBeenCalledWith('【蓝】库存量不能小于 0')
    expect(api.updateGoodsStock).not.toHaveBeenCalled()
    expect(isOpen()).toBe(true)
  })

  it('saves every row with its own cost, also rows the filter would hide', async () => {
    mountDialog(StockQtyModal)
    await wrapper.vm.open({ goods: GOODS, warehouseId: 'w1', mode: 'stock' })
    await flushPromises()
    const rows = wrapper.vm.$.setupState.rows
    rows[0].remain_count = 27
    rows[1].cost_price_yuan = 3.5
    button('保存提交').click()
    await flushPromises()
    expect(api.updateGoodsStock).toHaveBeenCalledWith('g1', 'w1', [
      { stock_id: 's1', sku_id: 'red', unit: '瓶', warehouse_id: 'w1', cost_price: 200, remain_count: 27 },
      { stock_id: '', sku_id: 'blue', unit: '瓶', warehouse_id: 'w1', cost_price: 350, remain_count: 0 },
    ])
    expect(Message.success).toHaveBeenCalledWith('保存成功')
    expect(wrapper.emitted('success')).toHaveLength(1)
    expect(isOpen()).toBe(false)
  })

  it('offers one cost field for the whole goods, so no row edit is dropped', async () => {
    mountDialog(StockQtyModal)
    await wrapper.vm.open({ goods: GOODS, warehouseId: 'w1', mode: 'cost' })
    await flushPromises()
    // The rows show their costs as text; the one input sits above the table.
    expect(document.querySelectorAll('.arco-modal .stock-qty__bar .arco-input-number')).toHaveLength(1)
    expect(document.querySelector('.arco-modal .arco-table').textContent).toContain('2.50')
    expect(wrapper.vm.$.setupState.costYuan).toBe(2)
    wrapper.vm.$.setupState.costYuan = 3.25
    button('保存').click()
    await flushPromises()
    expect(api.updateGoodsCostPrice).toHaveBeenCalledWith('g1', 325, '瓶')
    expect(Message.success).toHaveBeenCalledWith('成本价修改成功')
  })

  it.each([
    ['no rows', [], 2, '暂无可调整的库存数据'],
    ['a negative price', RECORDS, -1, '请填写正确的成本价'],
    ['an empty price', RECORDS, undefined, '请填写正确的成本价'],
  ])('refuses a cost save with %s', async (_, records, cost, message) => {
    api.getGoodsSkuStockData.mockResolvedValue({ data: records.map((row) => ({ ...row })) })
    mountDialog(StockQtyModal)
    await wrapper.vm.open({ goods: GOODS, warehouseId: 'w1', mode: 'cost' })
    await flushPromises()
    wrapper.vm.$.setupState.costYuan = cost
    button('保存').click()
    await flushPromises()
    expect(Message.warning).toHaveBeenCalledWith(message)
    expect(api.updateGoodsCostPrice).not.toHaveBeenCalled()
  })

  it('deletes a stored record after confirmation with its SKU, and an unsaved row at once', async () => {
    Modal.confirm.mockImplementation(({ onBeforeOk }) => onBeforeOk())
    mountDialog(StockQtyModal)
    await wrapper.vm.open({ goods: GOODS, warehouseId: 'w1', mode: 'stock' })
    await flushPromises()
    const links = () => [...document.querySelectorAll('.arco-modal .arco-link')].filter((a) => a.textContent.trim() === '删除')
    links()[1].click()
    await flushPromises()
    expect(Modal.confirm).not.toHaveBeenCalled()
    links()[0].click()
    await flushPromises()
    expect(Modal.confirm.mock.calls[0][0].content).toBe('是否确认删除该条库存记录？')
    expect(api.deleteStockGoods).toHaveBeenCalledWith('g1', 'red', 's1')
    expect(wrapper.vm.$.setupState.rows).toEqual([])
  })

  it('view mode hides rows without a record on request; adjusting needs a warehouse', async () => {
    mountDialog(StockQtyModal)
    await wrapper.vm.open({ goods: GOODS, warehouseId: '', mode: 'view' })
    await flushPromises()
    wrapper.vm.$.setupState.onlyHeld = true
    await flushPromises()
    expect(wrapper.vm.$.setupState.shownRows.map((row) => row.sku_id)).toEqual(['red'])
    expect(button('调整库存').disabled).toBe(true)
    wrapper.vm.$.setupState.warehouseId = 'w1'
    await flushPromises()
    button('调整库存').click()
    await flushPromises()
    expect(wrapper.vm.$.setupState.mode).toBe('stock')
    expect(wrapper.vm.$.setupState.shownRows).toHaveLength(2)
  })
})

describe('WarningSetModal', () => {
  const clickOk = async () => {
    button('确定').click()
    await flushPromises()
  }

  it.each([
    [{ thresholdMax: 0, thresholdMin: 0 }, '必须为数字，上限预警值必需 >0'],
    [{ thresholdMax: 10, thresholdMin: 11 }, '下限预警值不能大于上限预警值'],
  ])('keeps the dialog open and sends nothing for %j', async (values, message) => {
    mountDialog(WarningSetModal)
    wrapper.vm.show('goods', { goodsId: 'g1', unitList: GOODS.unit_list, enableWarn: true, ...values })
    await flushPromises()
    await clickOk()
    expect(document.querySelector('.arco-modal').textContent).toContain(message)
    expect(updateGoodsWarn).not.toHaveBeenCalled()
    expect(isOpen()).toBe(true)
  })

  it('sends the thresholds of one goods in base units', async () => {
    mountDialog(WarningSetModal)
    wrapper.vm.show('goods', { goodsId: 'g1', unitList: GOODS.unit_list, enableWarn: true, thresholdMax: 100, thresholdMin: 0 })
    await flushPromises()
    await clickOk()
    expect(updateGoodsWarn).toHaveBeenCalledWith({ goodsId: 'g1', cateId: '', enableWarn: true, thresholdMax: 100, thresholdMin: 0 })
    expect(Message.success).toHaveBeenCalledWith('保存成功')
    expect(wrapper.emitted('save-success')).toHaveLength(1)
  })

  it('asks for a category first in category mode', async () => {
    mountDialog(WarningSetModal)
    wrapper.vm.show('category', {})
    await flushPromises()
    expect(document.querySelector('.arco-modal-title').textContent).toContain('批量库存预警设置')
    await clickOk()
    expect(Message.error).toHaveBeenCalledWith('请选取左边对应商品分类')
    expect(updateGoodsWarn).not.toHaveBeenCalled()
  })

  it('keeps the dialog open with the server refusal', async () => {
    updateGoodsWarn.mockRejectedValue(new Error('未找到商品信息'))
    mountDialog(WarningSetModal)
    wrapper.vm.show('goods', { goodsId: 'g1', unitList: GOODS.unit_list, thresholdMax: 5, thresholdMin: 1 })
    await flushPromises()
    await clickOk()
    expect(Message.error).toHaveBeenCalledWith('未找到商品信息')
    expect(isOpen()).toBe(true)
  })
})
