import { describe, expect, it } from 'vitest'
import routeTree from '@catalog/routes.json'
import { clampQty } from '@/utils/orders/lines'
import {
  applyTracedQty,
  bizHomePath,
  bizNameOf,
  directionOf,
  initialStockType,
  linesFromSource,
  stockTypesFor,
  traceButtonText,
  traceFault,
} from './stockOrders'

describe('stock document types', () => {
  it.each([
    // query type, source type, direction, starting type
    [undefined, '', 'outstock', -9],
    ['instock', '', 'instock', 9],
    ['instock', 'sales', 'outstock', -1],
    ['outstock', 'purchase', 'instock', 2],
    [undefined, 'sales-refund', 'instock', 3],
    [undefined, 'purchase-refund', 'outstock', -2],
  ])('type %s from %s → %s %i', (type, source, direction, stkType) => {
    expect(directionOf(type, source)).toBe(direction)
    expect(initialStockType(direction, source)).toBe(stkType)
  })

  it('offers the types of the direction in order, never 库存调整', () => {
    expect(stockTypesFor('instock').map((item) => item.value)).toEqual([2, 3, 4, 1, 9])
    expect(stockTypesFor('outstock').map((item) => item.value)).toEqual([-1, -2, -3, -4, -5, -9])
  })

  it.each([
    [{ biz_name: '客户甲', rel_extend: { type: 'store', name: 'x' } }, '客户甲'],
    [{ rel_extend: { type: 'supplier', name: '供应商乙' } }, '[供应商]-供应商乙'],
    [{ rel_extend: { type: 'transfer', name: '调拨' } }, '[系统]-调拨'],
    [{}, ''],
  ])('business party of %j is "%s"', (record, text) => expect(bizNameOf(record)).toBe(text))
})

describe('lines made from an order', () => {
  const source = [
    { goods_id: 'g1', goods_name: '可乐', goods_cnt: 10, stock_cnt: 4, goods_price: 1000, cost_price: 600, line_id: 'l1', reverse: true },
    { goods_id: 'g2', goods_name: '雪碧', goods_cnt: 2, stock_cnt: 2, goods_price: 500, line_id: 'l2' },
    { goods_id: 'g3', goods_name: '橙汁', goods_cnt: -2, goods_price: 300, line_id: 'l3', trace_type: 2 },
    { goods_id: 'g4', goods_name: '散装', goods_cnt: 1.2, stock_cnt: 0.9, goods_price: 100 },
  ]

  it('keeps the remainder of each line, at cost when known, and drops what is done', () => {
    const lines = linesFromSource(source)
    expect(lines.map((line) => [line.goods_name, line.goods_cnt, line.goods_price, line.src_line_id])).toEqual([
      ['可乐', 6, 600, 'l1'],
      ['橙汁', -2, 300, 'l3'],
      ['散装', 0.3, 100, undefined],
    ])
    expect(lines[0]).not.toHaveProperty('reverse')
    expect(lines[1].trace_type).toBe(2)
  })

  // A return line stays a return whatever is typed into it; the size stays within the remainder.
  it.each([
    ['可乐', 9, 6],
    ['可乐', 0, 1],
    ['橙汁', 1, -1],
    ['橙汁', -5, -2],
    ['橙汁', -1, -1],
    ['散装', 1, 0.3],
  ])('%s typed %s becomes %s', (name, typed, kept) => {
    const line = linesFromSource(source).find((item) => item.goods_name === name)
    line.goods_cnt = typed
    clampQty(line)
    expect(line.goods_cnt).toBe(kept)
  })
})

describe('traced lines', () => {
  it.each([
    [{ trace_type: 1, snlist: [] }, '录入序列号'],
    [{ trace_type: 1, snlist: [{ sn: 'a' }, { sn: 'b' }] }, '已录 2'],
    [{ trace_type: 2 }, '录入批次'],
    [{ trace_type: 2, bnlist: [{}] }, '已录 1'],
    [{ trace_type: 3 }, '录入明细'],
    [{ trace_type: 3, bnlist: [{}, {}, {}], snlist: [1, 2, 3, 4, 5].map((n) => ({ sn: `S${n}` })) }, '3批次/5序列号'],
  ])('button of %j reads "%s"', (line, text) => expect(traceButtonText(line)).toBe(text))

  const batch = (quantity) => ({ bn: 'B', quantity })
  const serials = (n) => Array.from({ length: n }, (_, i) => ({ sn: `S${i}` }))
  it.each([
    ['no serials', { trace_type: 1, goods_cnt: 1 }, '#1:「甲」请录入序列号明细'],
    ['no batches', { trace_type: 3, goods_cnt: 1, snlist: serials(1) }, '#1:「甲」请录入批次明细'],
    ['serial count', { trace_type: 1, goods_cnt: 3, snlist: serials(2) }, '#1:「甲」数量与序列号个数不一致'],
    ['batch off by 0.002', { trace_type: 2, goods_cnt: 5, bnlist: [batch(2), batch(3.002)] }, '#1:「甲」批次数量合计与商品数量不一致'],
    ['batch off by 0.0005', { trace_type: 2, goods_cnt: 5, bnlist: [batch(2), batch(3.0005)] }, ''],
    ['a return line counts its size', { trace_type: 2, goods_cnt: -5, bnlist: [batch(5)] }, ''],
    ['a case of 12 in base units', { trace_type: 3, goods_cnt: 1, goods_unit: '箱', bnlist: [batch(12)], snlist: serials(12) }, ''],
    ['a case checked unconverted', { trace_type: 2, goods_cnt: 1, goods_unit: '箱', bnlist: [batch(1)] }, '#1:「甲」批次数量合计与商品数量不一致'],
  ])('%s', (_, line, fault) => {
    const scaleOf = (item) => (item.goods_unit === '箱' ? 12 : 1)
    expect(traceFault([{ goods_name: '甲', ...line }], scaleOf)).toBe(fault)
  })

  it('names the line by its number among the lines saved', () => {
    expect(traceFault([{ goods_name: '乙', goods_cnt: 1 }, { goods_name: '丙', trace_type: 2, goods_cnt: 1 }])).toBe('#2:「丙」请录入批次明细')
  })

  it('moves a hand-made line in cases to bottles, but keeps an order line in its unit', () => {
    const handMade = applyTracedQty({ goods_unit: '箱', goods_cnt: 2, goods_price: 24 }, 30, { scale: 12, baseUnit: '瓶' })
    expect(handMade).toMatchObject({ goods_unit: '瓶', goods_cnt: 30, goods_price: 2, total_money: 60 })
    const fromOrder = applyTracedQty({ goods_unit: '箱', goods_cnt: -2, goods_price: 24, src_line_id: 'l1' }, 24, { scale: 12, baseUnit: '瓶' })
    expect(fromOrder).toMatchObject({ goods_unit: '箱', goods_cnt: -2, total_money: -48 })
  })
})

// Every path of the route tree, its parameters as patterns.
const treePaths = (routes) => routes.flatMap((route) => [route.path, ...treePaths(route.children ?? [])])
const inTree = (path) => treePaths(routeTree).some((pattern) => new RegExp(`^${pattern.replace(/:[^/]+/g, '[^/]+')}$`).test(path))

describe("a stock document's party link", () => {
  it.each([
    [{ biz_id: 's1', biz_type: 1 }, '/store/detail/s1'],
    // Suppliers have no page of their own: the link opens their list, never a path in no tree.
    [{ biz_id: 'p1', biz_type: 2 }, '/supplier/index'],
  ])('%o opens %s, a page of the route tree', (record, path) => {
    expect(bizHomePath(record)).toBe(path)
    expect(inTree(path)).toBe(true)
  })

  it('members and parties without an id link nowhere', () => {
    expect(bizHomePath({ biz_id: 'm1', biz_type: 3 })).toBe('')
    expect(bizHomePath({ biz_type: 1 })).toBe('')
  })
})
