import '../../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import { invetakTotals, recomputeSheetLine, sheetLineFromPicked, summaryRow, transferTotals } from '@/utils/orders/sheetLines'
import { buildLine, newSelection, resolvePrices } from '@/components/QzGoodsSkuModal/skuSelection'
import { chosenPrice, initialChip, priceChips } from '@/utils/levelPrice'
import { applySheetTotals, blankInvetak, sheetFromRecord, sheetPayload, transferRules } from './sheetForm'

vi.mock('@/api/warehouse', () => ({ listWarehouse: vi.fn(), updateWarehouseLock: vi.fn() }))
const { listWarehouse, updateWarehouseLock } = await import('@/api/warehouse')
const { useFormLocks } = await import('@/hooks/useFormLocks')
const { default: WarehouseLockModal } = await import('../warehouse/WarehouseLockModal.vue')

beforeEach(() => {
  vi.clearAllMocks()
  listWarehouse.mockResolvedValue({ data: [] })
  updateWarehouseLock.mockResolvedValue({})
})

describe('stock-taking lines', () => {
  it.each([
    // book, counted, cost (yuan) → difference, amount
    [10, 8, 2.5, -2, -5],
    [5, 5, 3, 0, 0],
    [2, 3.456, 1, 1.46, 1.46],
    [0, 1.005, 0.333, 1.01, 0.336],
  ])('book %j counted %j at %j → %j, %j', (stock, actual, price, diff, amount) => {
    const line = recomputeSheetLine({ goods_name: '可乐', stock_cnt: stock, actual_cnt: actual, goods_price: price }, 'invetak')
    expect([line.goods_cnt, line.total_money]).toEqual([diff, amount])
  })

  it('totals overage and shortage apart; a zero difference counts as neither', () => {
    const lines = [
      { goods_name: 'a', stock_cnt: 10, actual_cnt: 8, goods_price: 2.5 },
      { goods_name: 'b', stock_cnt: 1, actual_cnt: 4, goods_price: 1.2 },
      { goods_name: 'c', stock_cnt: 5, actual_cnt: 5, goods_price: 9 },
      { goods_name: '', stock_cnt: 0, actual_cnt: 0 },
    ].map((line) => recomputeSheetLine(line, 'invetak'))
    expect(invetakTotals(lines)).toEqual({ overageCount: 3, overageMoney: 3.6, shortageCount: 2, shortageMoney: -5 })
    const form = applySheetTotals('invetak', blankInvetak(), invetakTotals(lines))
    expect([form.overage_money, form.shortage_money, form.overage_count, form.shortage_count]).toEqual([3.6, -5, 3, 2])
    expect(summaryRow(lines, ['stock_cnt', 'actual_cnt', 'goods_cnt', 'total_money'])).toEqual({
      stock_cnt: 16,
      actual_cnt: 17,
      goods_cnt: 1,
      total_money: -1.4,
    })
  })

  it('a picked goods counts its picked quantity against the stock shown, at its cost', () => {
    const picked = { _id: 'g1', name: '可乐', code: 'SP1', unit: '瓶', sku_id: 'k1', cost_price: 250, main_price: 900, stock_num: 10, goods_num: 8 }
    expect(sheetLineFromPicked(picked, 'invetak')).toMatchObject({ goods_sku_id: 'k1', goods_price: 2.5, stock_cnt: 10, actual_cnt: 8, goods_cnt: -2, total_money: -5 })
    expect(sheetLineFromPicked({ ...picked, cost_price: 0, goods_num: '' }, 'transfer')).toMatchObject({ goods_price: 9, goods_cnt: 1, total_money: 9 })
  })

  // 150 瓶 in stock at 1.375 a 瓶; 8 箱 of 12 picked at the 成本价 chip, with and without prices of the 箱 of its own.
  it.each([
    ['priced from the 瓶', []],
    ['with prices of its own', [{ sku_id: 'k1', name: '', unit: '箱', price: 3000, bid_price: 600 }]],
  ])('a 箱 %s shows its stock in 箱 and costs 12 瓶', (_, boxRows) => {
    const goods = {
      _id: 'g1',
      name: '可乐',
      unit: '瓶',
      price: 300,
      cost_price: 137.5,
      stock_num: 150,
      unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12 }],
      sku_datas: [{ sku_id: 'k1', name: '', unit: '瓶', price: 300, bid_price: 50 }, ...boxRows],
    }
    const selection = resolvePrices(goods, newSelection(goods, { unit: '箱', scale: 12 }))
    const price = chosenPrice(priceChips(goods, selection, null, 'cost_price'), initialChip(goods, null, 'cost_price'), selection, 'cost_price')
    const line = sheetLineFromPicked({ ...buildLine(goods, selection, price), goods_num: 8 }, 'transfer')
    expect(line).toMatchObject({ goods_unit: '箱', stock_cnt: 12.5, goods_price: 16.5, goods_cnt: 8, total_money: 132 })
  })
})

describe('transfer form', () => {
  const validate = (form, field, value) =>
    new Promise((resolve) => {
      const rule = transferRules(form)[field].find((r) => r.validator)
      rule.validator(value, resolve)
    })

  it('refuses the source warehouse as the target', async () => {
    const form = { out_warehouse_id: 'w1' }
    expect(await validate(form, 'into_warehouse_id', 'w1')).toBe('调入仓库不能与调出仓库相同')
    expect(await validate(form, 'into_warehouse_id', 'w2')).toBeUndefined()
    expect(transferRules(form).out_warehouse_id[0].message).toBe('请选择调出仓库')
  })

  it.each(['transfer', 'invetak'])('an unchanged %s sends back exactly the fen it stored', (kind) => {
    const stored = {
      _id: 'd1',
      orders_no: 'DB1',
      state: 0,
      stock_orders_ids: [],
      warehouse_id: 'w1',
      out_warehouse_id: 'w1',
      into_warehouse_id: 'w2',
      orders_total_money: 1234.5,
      overage_money: 365,
      shortage_money: -500,
      orders_goods: [
        { goods_id: 'g1', goods_name: '可乐', stock_cnt: 10, actual_cnt: 8, goods_cnt: kind === 'transfer' ? 3 : -2, goods_price: 250, total_money: kind === 'transfer' ? 750 : -500 },
        { goods_id: 'g2', goods_name: '雪碧', stock_cnt: 2, actual_cnt: 3.456, goods_cnt: kind === 'transfer' ? 1.5 : 1.46, goods_price: 333.3, total_money: kind === 'transfer' ? 500 : 486.6 },
      ],
    }
    const { header, lines } = sheetFromRecord(kind, stored)
    expect(header._id).toBeUndefined()
    const sent = sheetPayload(kind, header, lines)
    for (const key of kind === 'transfer' ? ['orders_total_money'] : ['overage_money', 'shortage_money']) expect(sent[key]).toBe(stored[key])
    expect(sent.orders_goods.map((l) => [l.goods_price, l.total_money])).toEqual(stored.orders_goods.map((l) => [l.goods_price, l.total_money]))
    expect(sent.orders_no).toBeUndefined()
  })

  it('totals the transfer lines that have goods', () => {
    const lines = [{ goods_name: 'a', goods_cnt: 2, total_money: 5.5 }, { goods_name: '', goods_cnt: 9, total_money: 9 }]
    expect(transferTotals(lines)).toEqual({ totalCount: 2, totalMoney: 5.5 })
  })
})

describe('warehouse locks', () => {
  it('a form left unsaved unlocks only what it locked; a save keeps its own warehouse', async () => {
    const scope = effectScope()
    const locks = scope.run(() => useFormLocks())
    locks.note('w1', { _id: 'w1', state: 1 }) // locked by this form
    locks.note('w2', { _id: 'w2', state: 2 }) // was locked already
    locks.note('w3', { _id: 'w3', state: 0 })
    locks.note(undefined, undefined) // the lock question was cancelled
    await locks.release('w3')
    expect(updateWarehouseLock.mock.calls).toEqual([['w1', false]])
    updateWarehouseLock.mockClear()
    locks.note('w4', { state: 1 })
    scope.stop()
    await flushPromises()
    expect(updateWarehouseLock.mock.calls).toEqual([['w4', false]])
  })

  it('the lock dialog lists every warehouse, locked ones first with 锁定', async () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ _id: `w${i}`, name: `仓库${i}`, state: i === 11 ? 2 : 1 }))
    listWarehouse.mockResolvedValue({ data: many })
    const wrapper = mount(WarehouseLockModal, { global: { plugins: [ArcoVue] }, attachTo: document.body })
    await wrapper.vm.show()
    await flushPromises()
    expect(listWarehouse).toHaveBeenCalledWith({})
    const rows = document.querySelectorAll('.arco-table-tr:not(.arco-table-tr-empty)')
    const body = [...rows].filter((row) => row.querySelector('td'))
    expect(body).toHaveLength(12)
    expect(body[0].textContent).toContain('仓库11')
    expect(body[0].textContent).toContain('锁定')
    expect(body[1].textContent).not.toContain('锁定')
    wrapper.unmount()
  })
})

afterEach(() => {
  document.body.innerHTML = ''
})
