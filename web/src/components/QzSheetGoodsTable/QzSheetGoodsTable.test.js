import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

vi.mock('@/api/goods', () => ({ getGoodsByCode: vi.fn(), getGoods: vi.fn(), listGoods: vi.fn() }))
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }))
const { default: QzSheetGoodsTable } = await import('./index.vue')

let wrapper
const mountTable = (kind, warehouseInfo = null) => {
  wrapper = mount(QzSheetGoodsTable, { props: { kind }, global: { plugins: [ArcoVue, ArcoVueIcon], provide: { warehouseInfo } } })
  return wrapper.vm
}
const goods = (name, extra = {}) => ({ goods_id: name, goods_name: name, goods_unit: '瓶', stock_cnt: 10, goods_price: 2.5, ...extra })

beforeEach(() => vi.restoreAllMocks())
afterEach(() => wrapper?.unmount())

describe('sheet line table', () => {
  it.each([
    ['transfer', '请选择调出仓库'],
    ['invetak', '请选择盘点仓库'],
  ])('%s: picking goods needs the warehouse first', async (kind, message) => {
    const warning = vi.spyOn(Message, 'warning').mockImplementation(() => {})
    mountTable(kind)
    await wrapper.findAll('button').find((b) => b.text() === '选择商品').trigger('click')
    expect(warning).toHaveBeenCalledWith(message)
  })

  it('refuses a save with only the empty line, fills the empty line first and always ends with one', async () => {
    const table = mountTable('invetak', { _id: 'w1', name: '主仓' })
    expect(() => table.validate()).toThrow('未添加任何商品信息')
    table.addData([goods('a', { actual_cnt: 8 }), goods('b', { actual_cnt: 12 })])
    await flushPromises()
    expect(table.lines.map((l) => [l.goods_name, l.goods_cnt])).toEqual([
      ['a', -2],
      ['b', 2],
      ['', 0],
    ])
    expect(table.getSummaryData()).toEqual({ overageCount: 2, overageMoney: 5, shortageCount: 2, shortageMoney: -5 })
    expect(wrapper.emitted('change')).toBeTruthy()
    table.initData([goods('c', { actual_cnt: 10 })])
    expect(table.getData()).toEqual([expect.objectContaining({ goods_name: 'c', goods_cnt: 0, total_money: 0 })])
    expect(table.getData()[0].__key).toBeUndefined()
  })
})
