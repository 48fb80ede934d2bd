// The order line engine as one table of cases. Cases that involve a blur or a change run
// through the mounted line table: the clerk's typing reaches the rules the same way.
import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { ref } from 'vue'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { centsToYuan, MAX_PRICE, toFixed, yuanToCents } from '@/utils/money'
import { mapRows } from '@/utils/excel/importRows'
import { getTableColumns, INDUSTRY_PRESETS } from '@/utils/orders/themes'
import { capDiscount, headerTotals, lineFromImportRow, makeBizInfo, ordersToSave } from '@/utils/orders'
import QzUnitSelecter from '@/components/QzUnitSelecter/index.vue'
import QzOrdersGoodsTable from './index.vue'
import { IMPORT_DESCRIPTOR } from './importRows'
import { TextEntry } from './pickers'
import { defaultForm, loadRecord, refundOfSale } from '@/views/sales/components/ordersForm'
import { defaultSalesForm, loadRecord as loadSale, remainingLines } from '@/views/sales/orders/form/salesForm'

const goodsRecords = {}
vi.mock('@/api/goods', () => ({
  getGoods: vi.fn(async (id) => ({ data: goodsRecords[id] })),
  getGoodsByCode: vi.fn(async (code) => ({ data: Object.values(goodsRecords).find((g) => g.code === code) ?? null })),
}))
const rowDatas = vi.fn()
vi.mock('@/api/dynamic', () => ({ getRowDatas: (...args) => rowDatas(...args) }))

let wrapper
beforeEach(() => setActivePinia(createPinia()))
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const SALES = getTableColumns('sales')
const industry = (type) => INDUSTRY_PRESETS.find((group) => group.type === type).columns
const withColumns = (base, extra) => [...base.filter((c) => !extra.some((e) => e.name === c.name)), ...extra]

function mountTable({ columns = SALES, store = null, ordersType = 'sales' } = {}) {
  wrapper = mount(QzOrdersGoodsTable, {
    props: { ordersType },
    attachTo: document.body,
    global: {
      plugins: [ArcoVue, ArcoVueIcon],
      provide: { 'theme-table-columns': ref(columns), bizInfo: store ? makeBizInfo(store) : null },
      // the goods search box as a plain text box: the cases are about the line rules
      stubs: { QzGoodSelectPopover: TextEntry },
    },
  })
  return wrapper
}

const table = () => wrapper.vm
const line = (index = 0) => table().lines[index]
const fieldsOf = (columns) => ['index', 'action', ...columns.filter((c) => c.name !== 'goods_img').map((c) => c.name)]

function input(rowIndex, field, columns = SALES) {
  const cell = wrapper.findAll('tbody tr')[rowIndex].findAll('td')[fieldsOf(columns).indexOf(field)]
  return cell.find('input')
}

async function typeAndLeave(rowIndex, field, text, columns) {
  const element = input(rowIndex, field, columns)
  await element.trigger('focus')
  element.element.value = String(text)
  await element.trigger('input')
  await element.trigger('blur')
  await flushPromises()
  await flushPromises()
}

const goods = (fen, extra = {}) => ({ _id: 'g1', name: '可乐', code: 'SP1', unit: '瓶', price: fen, ...extra })
const pick = async (picked, kind) => {
  await table().addPickedGoods([picked], kind)
  await flushPromises()
}
const pricing = (l) => [l.goods_price, l.goods_ori_price, l.goods_rate]

const CASES = [
  ['1 price 1200 F without main_price, rate shown', async () => {
    mountTable()
    await pick(goods(1200))
    expect(pricing(line())).toEqual([12, 12, 100])
  }],
  ['2 level 1, price 1000 F: the level price on the line', async () => {
    mountTable({ store: { _id: 's1', sale_grade: 1 } })
    await pick(goods(1000))
    expect(pricing(line())).toEqual([8.5, 10, 85])
  }],
  ['3 level 9 at 8.8 折 gives the party rate 88', async () => {
    expect(makeBizInfo({ _id: 's', sale_grade: 9, sale_discount_rate: 8.8 }).discount_rate).toBe(88)
  }],
  ['4 level 1, price 999 F: 8.492 / 85.01, saved as 849.2 F', async () => {
    mountTable({ store: { _id: 's1', sale_grade: 1 } })
    await pick(goods(999))
    expect(line().goods_price).toBe(8.492)
    expect(line().goods_rate).toBe(85.01)
    expect(table().getResultData()[0].goods_price).toBe(849.2)
  }],
  ['5 瓶1/箱12, base 200 F, no 箱 row: choosing 箱 prices 2400 F', async () => {
    goodsRecords.g1 = goods(200, { unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12 }], sku_datas: [] })
    mountTable()
    await pick(goodsRecords.g1)
    wrapper.findAllComponents(QzUnitSelecter)[0].vm.$emit('change', '箱', {})
    await flushPromises()
    expect([line().goods_unit, line().goods_price, line().goods_ori_price, line().total_money]).toEqual(['箱', 24, 24, 24])
  }],
  ['6 store price 1200 F at scale 12: 1.00 a 瓶, 12.00 a 箱', async () => {
    const store = { _id: 's1', sale_grade: 1 }
    mountTable({ store })
    const record = goods(200, { is_store_price: true, store_prices: [{ price: 1200, scale: 12, unit: '箱' }] })
    await pick({ ...record, scale: 1 })
    await pick({ ...record, unit: '箱', scale: 12 })
    expect([line(0).goods_price, line(1).goods_price]).toEqual([1, 12])
  }],
  ['7 rate 0 becomes 0.01, rate 1200 becomes 999', async () => {
    mountTable()
    await pick(goods(1000))
    await typeAndLeave(0, 'goods_rate', '0')
    expect([line().goods_rate, line().goods_price]).toEqual([0.01, 0.001])
    await typeAndLeave(0, 'goods_rate', '1200')
    expect([line().goods_rate, line().goods_price]).toEqual([999, 99.9])
  }],
  ['8 price 30 on original 10: rate 300; price 20000: rate 999, price 99.9', async () => {
    mountTable()
    await pick(goods(1000))
    await typeAndLeave(0, 'goods_price', '30')
    expect(pricing(line())).toEqual([30, 10, 300])
    await typeAndLeave(0, 'goods_price', '20000')
    expect(pricing(line())).toEqual([99.9, 10, 999])
  }],
  ['9 2 × 12.00 at rate 85: 10.20 a piece, 20.40; original 24, discount 3.60', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    mountTable()
    await pick(goods(1200, { goods_num: 2 }))
    await typeAndLeave(0, 'goods_rate', '85')
    expect([line().goods_price, line().total_money]).toEqual([10.2, 20.4])
    vi.advanceTimersByTime(100)
    await flushPromises()
    expect(wrapper.emitted('change')).toBeTruthy()
    expect(table().getSummaryData()).toEqual({ goodsTotalCount: 2, goodsOriginalMoney: 24, goodsDiscountMoney: 3.6, goodsTotalMoney: 20.4 })
    expect(wrapper.text()).toContain('原价金额：24.00')
    expect(wrapper.text()).toContain('折扣优惠：3.60')
    expect(wrapper.text()).toContain('商品总额：20.40')
  }],
  ['10 exchange 2 adds −2 退回 and +2 换货; return 3 × 5 is −3, −15', async () => {
    mountTable()
    await pick(goods(500, { goods_num: 2 }), 'exchange')
    await pick(goods(500, { goods_num: 3 }), 'return')
    const rows = table().getListData().map((l) => [l.goods_cnt, l.remark, l.biz_type, l.total_money])
    expect(rows).toEqual([[-2, '退回', 'exchange', -10], [2, '换货', 'exchange', 10], [-3, '退货', 'return', -15]])
    // a return line stays negative whatever is typed
    await typeAndLeave(2, 'goods_cnt', '4')
    expect([line(2).goods_cnt, line(2).total_money]).toEqual([-4, -20])
  }],
  ['11 goods 100, fee 5, discount 150: discount capped to 100, total 5', async () => {
    expect(headerTotals({ goodsTotalMoney: 100, fee: 5, discount: 150 })).toMatchObject({ orders_discount_money: 100, orders_total_money: 5 })
    // re-capped when the goods total falls, not only on blur
    expect(capDiscount(100, 40)).toBe(40)
    expect(capDiscount(10, -5)).toBe(0)
  }],
  ['12 goods 100, fee 5, discount 10 saved as 10000/500/1000/9500 F', async () => {
    const saved = ordersToSave(headerTotals({ goodsTotalMoney: 100, goodsOriginalMoney: 100, fee: 5, discount: 10 }), [])
    expect([saved.goods_total_money, saved.orders_extend_fee, saved.orders_discount_money, saved.orders_total_money]).toEqual([10000, 500, 1000, 9500])
  }],
  ['13 conversions: y2c(0.1), y2c(12.3456), c2y(1), toFixed(1.5)', async () => {
    expect([yuanToCents(0.1), yuanToCents(12.3456), centsToYuan(1), toFixed(1.5)]).toEqual([10, 1234.6, 0.01, '1.50'])
  }],
  ['14 布料: sub-items 4 and 6 at 5.00 give 米 10, 码 10.94, 金额 54.68', async () => {
    const columns = withColumns(SALES, industry('bh'))
    mountTable({ columns })
    await pick(goods(500))
    line().goods_cnt_items = [4, 6, '']
    await typeAndLeave(0, 'goods_price', '5', columns)
    expect([line().goods_cnt, line().bh_size_cnt, line().total_money]).toEqual([10, 10.94, 54.68])
    // without sub-items the typed quantity is kept, not emptied by the evaluation
    line().goods_cnt_items = []
    await typeAndLeave(0, 'goods_cnt', '3', columns)
    expect([line().goods_cnt, line().bh_size_cnt]).toEqual([3, 3.28])
  }],
  ['15 expressions: (q+1)*2 with q 3 is 8; x/0 and a leading minus mark the line', async () => {
    const expr = (valueArgs) => ({ label: '公式', name: 'calc_value', inputType: 'number', valueType: 'number', valueFunc: 'comExpressionFunc', valueArgs })
    const columns = [...SALES, expr('({goods_cnt}+1)*2')]
    mountTable({ columns })
    await pick(goods(300, { goods_num: 3 }))
    expect(line().calc_value).toBe(8)
    expect(line().__error).toBeUndefined()
    wrapper.unmount()
    for (const bad of ['{goods_cnt}*{goods_price}/0', '-{goods_cnt}']) {
      mountTable({ columns: [...SALES, expr(bad)] })
      await pick(goods(300, { goods_num: 3 }))
      expect(line().__error).toBe(`字段[公式]，计算错误：${bad}`)
      expect(wrapper.find('tbody tr').classes()).toContain('tr-error')
      expect(wrapper.find('tbody tr td').text()).toBe('错误')
      wrapper.unmount()
    }
    wrapper = null
  }],
  ['16 生鲜: tare 3 on gross 10 → net 7; net 12 on gross 10 → tare 0, net 10', async () => {
    const columns = withColumns(SALES, industry('sx'))
    mountTable({ columns })
    await pick(goods(100, { weight: 10 }))
    await typeAndLeave(0, 'frame_weight', '3', columns)
    expect([line().weight, line().frame_weight, line().net_weight]).toEqual([10, 3, 7])
    await typeAndLeave(0, 'net_weight', '12', columns)
    expect([line().frame_weight, line().net_weight]).toEqual([0, 10])
    // a new gross keeps the typed tare
    await typeAndLeave(0, 'frame_weight', '2', columns)
    await typeAndLeave(0, 'weight', '20', columns)
    expect([line().weight, line().frame_weight, line().net_weight]).toEqual([20, 2, 18])
  }],
  ['17 two columns that use each other: both empty and the line marked with an error', async () => {
    const columns = [
      ...SALES.filter((c) => !['goods_cnt', 'goods_price'].includes(c.name)),
      { label: '数量', name: 'goods_cnt', inputType: 'number', valueType: 'number', valueFunc: 'comGoodsOriPrice' },
      { label: '单价', name: 'goods_price', inputType: 'number', valueType: 'number', valueFunc: 'bhSizeCntFunc' },
    ]
    mountTable({ columns })
    await pick(goods(100))
    expect(line().__error).toMatch(/^字段\[.*数量、单价\]，计算错误：循环引用$/)
    expect([line().goods_cnt, line().goods_price]).toEqual(['', ''])
  }],
  ['18 import row 单价 5, 数量 2, 原价 and 折扣 empty: original 5, rate 100, amount 10', async () => {
    mountTable()
    const [row] = mapRows([{ 商品名称: '散装糖', 数量: 2, 单价: 5, 原价: '', 金额: 999 }], IMPORT_DESCRIPTOR)
    await table().addData(lineFromImportRow(row))
    await flushPromises()
    expect([line().goods_ori_price, line().goods_rate, line().total_money, line().goods_id]).toEqual([5, 100, 10, ''])
  }],
]

describe('order line engine', { timeout: 30000 }, () => {
  it.each(CASES)('%s', async (_, run) => run())
})

// What the clerk typed and the table changed is said, never changed silently.
describe('typed values the table corrects', { timeout: 30000 }, () => {
  const NO_RATE = SALES.filter((c) => !['goods_rate', 'goods_ori_price'].includes(c.name))
  it.each([
    ['a negative price turns positive', SALES, 'goods_price', '-5', [5, 10, 50], '单价不能为负数，已改为5'],
    ['a 15-digit price stops at 999% of the original', SALES, 'goods_price', '123456789012345', [99.9, 10, 999], '单价不能超过原价的999%，已改为99.9'],
    ['a rate past 999 stops there', SALES, 'goods_rate', '1200', [99.9, 10, 999], '折扣不能超过999%'],
    ['a rate of 0 becomes 0.01', SALES, 'goods_rate', '0', [0.001, 10, 0.01], '折扣不能低于0.01%'],
    ['a negative original price turns positive', SALES, 'goods_ori_price', '-8', [8, 8, 100], '原价不能为负数，已改为8'],
    ['a price past what a goods may cost stops there', NO_RATE, 'goods_price', '9999999999999', [MAX_PRICE], `单价不能超过最大值${MAX_PRICE}`],
  ])('%s', async (_, columns, field, typed, pricing3, said) => {
    const warning = vi.spyOn(Message, 'warning').mockImplementation(() => {})
    mountTable({ columns })
    await pick(goods(1000))
    await typeAndLeave(0, field, typed, columns)
    expect(pricing(line()).slice(0, pricing3.length)).toEqual(pricing3)
    expect(warning).toHaveBeenCalledWith(said)
  })

  it('keeps three decimals of the rate a price gives, says nothing when nothing changed, and counts like money', async () => {
    const warning = vi.spyOn(Message, 'warning').mockImplementation(() => {})
    mountTable()
    await pick(goods(300, { goods_num: 2 }))
    await typeAndLeave(0, 'goods_price', '1')
    expect(pricing(line())).toEqual([1, 3, 33.333])
    expect(warning).not.toHaveBeenCalled()
    // the totals follow the last change after the table's change delay
    await vi.waitFor(() => expect(wrapper.text()).toContain('商品数量：2.00'))
  })
})

// Every amount a line sends follows its quantity, whatever columns the table shows: a line made
// from another document, a copy or a held form may carry an original amount from a table that
// showed the original price, and the back end refuses one that no longer fits the quantity.
describe('amounts a line carries into a table that does not show them', { timeout: 30000 }, () => {
  const NO_ORI = SALES.filter((c) => !['goods_ori_price', 'goods_rate'].includes(c.name))
  // As the sales form stored it (fen): 2 瓶 at 12.00, 85 %.
  const sold = { line_id: 'a', goods_id: 'g1', goods_name: '可乐', goods_unit: '瓶', goods_cnt: 2, goods_ori_price: 1200, goods_rate: 85, goods_price: 1020, total_money: 2040, total_ori_money: 2400 }
  const refundLines = (stored, options) => loadRecord('sales-refund', defaultForm('sales-refund'), { orders_goods: [stored] }, options)
  const storedRefund = { ...sold, line_id: 'r', src_line_id: 'a' }
  const salesLines = (lines, options) => loadSale(defaultSalesForm(), { orders_goods: lines }, options)
  const returned = { ...sold, goods_cnt: -2, reverse: true, biz_type: 'return', total_money: -2040, total_ori_money: -2400 }
  const picked = { goods_id: 'g1', goods_name: '可乐', goods_unit: '瓶', goods_cnt: 2, goods_price: 1020, total_money: 2040 }

  // [case, form's columns, lines as its loader hands them (fen), quantity typed or null, sent [cnt, amount, original]]
  it.each([
    ['a refund made from a sale, 2 lowered to 1', getTableColumns('sales-refund'), refundOfSale(defaultForm('sales-refund'), { orders_goods: [sold] }), 1, [1, 1020, 1200]],
    ['an edit of that refund, lowered to 1', getTableColumns('sales-refund'), refundLines(storedRefund), 1, [1, 1020, 1200]],
    ['a copy of that refund, lowered to 1', getTableColumns('sales-refund'), refundLines(storedRefund, { copy: true }), 1, [1, 1020, 1200]],
    ['an advance order of 3 with 1 sold, under a theme without 原价', NO_ORI, salesLines(remainingLines([{ ...sold, goods_cnt: 3, sales_goods_cnt: 1, total_money: 3060, total_ori_money: 3600 }]), { fresh: true }), null, [2, 2040, 2400]],
    ['a copy of a sale under a theme without 原价, raised to 3', NO_ORI, salesLines([sold], { fresh: true }), 3, [3, 3060, 3600]],
    ['a held purchase taken up after 原价 left the theme, lowered to 1', getTableColumns('purchase'), loadRecord('purchase', defaultForm('purchase'), { orders_goods: [sold] }), 1, [1, 1020, 1200]],
    ['an edit of a sale with a return line under a theme without 原价, 3 back', NO_ORI, salesLines([returned], { keep: 'stored' }), 3, [-3, -3060, -3600]],
    ['a line that carries none gains none', NO_ORI, [picked], 1, [1, 1020, undefined]],
  ])('%s', async (_, columns, lines, typed, sent) => {
    mountTable({ columns, ordersType: 'sales-refund' })
    await table().initData(lines, true)
    if (typed !== null) await typeAndLeave(0, 'goods_cnt', String(typed), columns)
    const [line] = table().getResultData()
    expect([line.goods_cnt, line.total_money, line.total_ori_money]).toEqual(sent)
  })
})
