import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, isRef, ref } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { getTableColumns, INDUSTRY_PRESETS } from '@/utils/orders/themes'
import { listGoods } from '@/api/goods'
import QzOrdersGoodsTable from './index.vue'
import { TextEntry } from './pickers'

const COLA = { _id: 'g1', name: '可乐', code: 'SP1', unit: '瓶', price: 1000 }
vi.mock('@/api/goods', () => ({
  getGoods: vi.fn(async (id) => ({ data: id === COLA._id ? COLA : null })),
  listGoods: vi.fn(async ({ keyword }) => ({ data: { data: keyword === '可乐' ? [COLA] : [] } })),
  getGoodsByCode: vi.fn(async (code) => ({ data: code === '6901' ? { _id: 'g9', name: '矿泉水', code: 'SP9', unit: '瓶', price: 200 } : null })),
}))
const rowDatas = vi.fn()
vi.mock('@/api/dynamic', () => ({ getRowDatas: (...args) => rowDatas(...args) }))

// The SKU dialog hands the goods straight back as one line: these tests are about the table.
const SkuPassThrough = defineComponent({
  name: 'QzGoodsSkuModal',
  setup(_, { expose }) {
    expose({ show: (id, { goods, success }) => success([{ ...goods, sku_id: '', goods_num: 1 }]) })
    return () => null
  },
})

const warning = vi.spyOn(Message, 'warning').mockImplementation(() => {})
let wrapper
beforeEach(() => setActivePinia(createPinia()))
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
  rowDatas.mockReset()
})

function mountTable(columns = getTableColumns('sales'), props = {}) {
  wrapper = mount(QzOrdersGoodsTable, {
    props,
    global: {
      plugins: [ArcoVue, ArcoVueIcon],
      provide: { 'theme-table-columns': isRef(columns) ? columns : ref(columns), bizInfo: null },
      // the goods search box as a plain text box: these tests are about the table
      stubs: { QzGoodSelectPopover: TextEntry, QzGoodsSkuModal: SkuPassThrough },
    },
  })
  return wrapper.vm
}
const goods = (extra = {}) => ({ _id: 'g1', name: '可乐', unit: '瓶', price: 1000, ...extra })

describe('order line table', { timeout: 30000 }, () => {
  it('always ends with one empty line; removing the only line leaves one empty line', async () => {
    const table = mountTable()
    expect(table.lines.length).toBe(1)
    await table.addPickedGoods([goods(), goods({ _id: 'g2' })])
    expect(table.lines.map((l) => l.goods_name)).toEqual(['可乐', '可乐', ''])
    table.clearData()
    expect(table.lines.length).toBe(1)
    await table.addPickedGoods([goods()])
    wrapper.findAll('tbody tr')[1].findAll('button')[1].trigger('click')
    wrapper.findAll('tbody tr')[0].findAll('button')[1].trigger('click')
    await flushPromises()
    expect(table.lines.length).toBe(1)
    expect(table.getListData()).toEqual([])
  })

  it('raises change once, 100 ms after the last recomputation', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const table = mountTable()
    await table.addPickedGoods([goods()])
    vi.advanceTimersByTime(60)
    await table.addPickedGoods([goods({ _id: 'g2' })])
    vi.advanceTimersByTime(60)
    expect(wrapper.emitted('change')).toBeUndefined()
    vi.advanceTimersByTime(40)
    expect(wrapper.emitted('change')).toHaveLength(1)
  })

  it('a goods priced 0 gets original = price and rate 100, never NaN', async () => {
    const table = mountTable()
    await table.addPickedGoods([goods({ price: 0, main_price: 500 }), goods({ price: 0 })])
    expect(table.lines.slice(0, 2).map((l) => [l.goods_price, l.goods_ori_price, l.goods_rate])).toEqual([
      [5, 5, 100],
      [0, 0, 100],
    ])
  })

  it('a gift line is priced 0 at rate 0 with the remark 赠品', async () => {
    const table = mountTable()
    await table.addPickedGoods([goods({ gift: true, main_price: 0 })])
    expect(table.lines[0]).toMatchObject({ goods_price: 0, goods_rate: 0, goods_ori_price: 10, remark: '赠品', gift: true })
  })

  it('loads from fen and saves back the same fen, hidden price columns included, across repeated trips', async () => {
    const table = mountTable()
    const stored = [
      { goods_id: 'g1', goods_name: '可乐', goods_unit: '瓶', goods_cnt: 3, goods_price: 1234.5, goods_ori_price: 1500, goods_rate: 82.3, total_money: 3703.5, total_ori_money: 4500, cost_price: 800.1, pack_price: 12, line_id: 'l1' },
    ]
    let wire = stored
    for (let i = 0; i < 3; i++) {
      await table.initData(wire, true)
      wire = table.getResultData()
    }
    expect(wire).toEqual(stored)
    expect(wrapper.emitted('change').length).toBe(3)
  })

  it('unregistered value functions go to the back end in one call; a failure marks the line', async () => {
    const columns = [
      ...getTableColumns('sales'),
      { label: '甲', name: 'aa_value', valueFunc: 'serverFuncA', valueArgs: '{goods_cnt}*2' },
      { label: '乙', name: 'bb_value', valueFunc: 'serverFuncB', valueArgs: '{goods_cnt}*3' },
    ]
    rowDatas.mockResolvedValueOnce({ data: [{ name: 'aa_value', value: 2 }, { name: 'bb_value', value: 3 }] })
    const table = mountTable(columns)
    await table.addPickedGoods([goods()])
    await flushPromises()
    expect(rowDatas).toHaveBeenCalledTimes(1)
    expect(rowDatas.mock.calls[0][1].map((c) => c.name)).toEqual(['aa_value', 'bb_value'])
    expect([table.lines[0].aa_value, table.lines[0].bb_value]).toEqual([2, 3])

    rowDatas.mockRejectedValueOnce(new Error('计算服务不可用'))
    await table.addPickedGoods([goods({ _id: 'g2' })])
    await flushPromises()
    expect(table.lines[1].__error).toBe('计算服务不可用')
    expect(wrapper.findAll('tbody tr')[1].find('td').text()).toBe('错误')
    expect(table.getResultData()[1].__error).toBeUndefined()
  })

  it('a typed name on an empty line becomes a free-text line', async () => {
    const table = mountTable()
    const box = wrapper.find('tbody tr input')
    await box.setValue('手写商品')
    await box.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(table.lines.map((l) => [l.goods_name, l.goods_cnt, l.goods_id])).toEqual([
      ['手写商品', 1, ''],
      ['', 0, ''],
    ])
  })

  it('a scanned code adds its goods; an unknown code says 未找到商品 and adds nothing', async () => {
    const table = mountTable()
    await table.searchCode('6901')
    await table.searchCode('0000')
    await flushPromises()
    expect(table.getListData().map((l) => [l.goods_name, l.goods_cnt, l.goods_price])).toEqual([['矿泉水', 1, 2]])
    expect(warning).toHaveBeenCalledWith('未找到商品')
  })

  it('a sub-item quantity is edited in its dialog and the line recomputed from the items', async () => {
    const bh = INDUSTRY_PRESETS[0].columns
    const columns = [...getTableColumns('sales').filter((c) => !bh.some((b) => b.name === c.name)), ...bh]
    const table = mountTable(columns)
    await table.addPickedGoods([goods({ price: 500 })])
    const qtyIndex = ['index', 'action', ...columns.filter((c) => c.name !== 'goods_img').map((c) => c.name)].indexOf('goods_cnt')
    await wrapper.findAll('tbody tr')[0].findAll('td')[qtyIndex].find('input').trigger('focus')
    await flushPromises()
    expect(document.body.textContent).toContain('编辑米数')
    const cells = document.querySelectorAll('.qz-sub-items input')
    expect(cells).toHaveLength(8)
    for (const [i, value] of ['4', '6'].entries()) {
      cells[i].value = value
      cells[i].dispatchEvent(new Event('input', { bubbles: true }))
      cells[i].dispatchEvent(new Event('blur'))
    }
    await flushPromises()
    ;[...document.querySelectorAll('.arco-modal-footer button')].find((b) => b.textContent === '确定').click()
    await flushPromises()
    expect([table.lines[0].goods_cnt, table.lines[0].bh_size_cnt, table.lines[0].total_money]).toEqual([10, 10.94, 54.68])
  })

  // Drags a line by its handle onto another row, both found by the number they show.
  async function dragRow(from, to) {
    const row = (index) => wrapper.findAll('tbody tr').find((tr) => tr.find('.qz-index-cell').text().trim() === String(index + 1))
    expect(row(from), `row ${from + 1} in view`).toBeTruthy()
    await row(from).find('td').trigger('dragstart')
    await row(to).trigger('dragenter')
    await row(to).trigger('drop')
    await flushPromises()
  }
  const moved = (ids, from, to) => {
    const list = ids.filter(Boolean)
    list.splice(Math.min(to, list.length - 1), 0, ...list.splice(from, 1))
    return [...list, '']
  }
  // two columns: the rows' cells are not what is tested, and fewer render faster under load
  const slimTable = () =>
    mountTable(getTableColumns('sales').filter((c) => ['goods_name', 'goods_cnt'].includes(c.name)), { draggable: true })
  const picked = (count) => Array.from({ length: count }, (_, i) => goods({ _id: `g${i + 1}`, name: `商品${i + 1}` }))

  it.each([
    ['downwards', [1, 3], ['g1', 'g3', 'g4', 'g2', 'g5']],
    ['upwards', [4, 1], ['g1', 'g5', 'g2', 'g3', 'g4']],
    ['onto the trailing empty line', [0, 5], ['g2', 'g3', 'g4', 'g5', 'g1']],
  ])('drag sorting moves the dragged line %s', async (_, [from, to], expected) => {
    const table = slimTable()
    await table.addPickedGoods(picked(5))
    await dragRow(from, to)
    expect(table.lines.map((l) => l.goods_id)).toEqual([...expected, ''])
  })

  // A long order renders only the rows in view: a scrolled-to row's handle must move that row.
  it('drag sorting on a long order moves the scrolled-to line', { timeout: 120000 }, async () => {
    const table = slimTable()
    await table.addPickedGoods(picked(64))
    const body = wrapper.find('.arco-virtual-list')
    body.element.scrollTop = 1500
    await body.trigger('scroll')
    await flushPromises()
    for (const [from, to] of [
      [50, 55],
      [58, 45],
    ]) {
      const expected = moved(table.lines.map((l) => l.goods_id), from, to)
      await dragRow(from, to)
      expect(table.lines.map((l) => l.goods_id)).toEqual(expected)
    }
  })

  // The real search box (only the goods API is stubbed): a level-1 customer's pick is priced at 85%.
  it('a goods picked in the search box gets the customer level price', async () => {
    wrapper = mount(QzOrdersGoodsTable, {
      global: {
        plugins: [ArcoVue, ArcoVueIcon],
        provide: {
          'theme-table-columns': ref(getTableColumns('sales')),
          bizInfo: ref({ type: 'store', _id: 's1', name: '客户甲', discount_rate: 85 }),
        },
      },
    })
    await wrapper.find('tbody tr input').setValue('可乐')
    await flushPromises()
    expect(listGoods).toHaveBeenLastCalledWith(expect.objectContaining({ keyword: '可乐', storeId: 's1' }))
    document.querySelector('.goods-popover__row').click()
    await flushPromises()
    const table = wrapper.vm
    expect(table.getListData().map((l) => [l.goods_id, l.goods_price, l.goods_ori_price, l.goods_rate])).toEqual([['g1', 8.5, 10, 85]])
    expect(table.getResultData()[0].goods_price).toBe(850)
  })

  // The table lays a row's cells out by position: with 原价 and 折扣 taken out, 单价 sits where 原价 was.
  it('the 单价 input shows and edits the price once 原价 and 折扣 are taken out of the open table', async () => {
    const columns = ref(getTableColumns('sales'))
    const table = mountTable(columns)
    await table.addPickedGoods([goods({ main_price: 850 })])
    columns.value = columns.value.filter((c) => !['goods_ori_price', 'goods_rate'].includes(c.name))
    await flushPromises()
    const names = ['index', 'action', ...columns.value.filter((c) => c.name !== 'goods_img').map((c) => c.name)]
    const input = wrapper.findAll('tbody tr')[0].findAll('td')[names.indexOf('goods_price')].find('input')
    expect(input.element.value).toBe('8.5')
    await input.trigger('focus')
    await input.setValue('7')
    await input.trigger('blur')
    await flushPromises()
    expect([table.lines[0].goods_price, table.lines[0].goods_ori_price]).toEqual([7, 10])
  })
})
