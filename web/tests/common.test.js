import { describe, expect, it } from 'vitest'
import {
  cartesian,
  cloneData,
  filterTreeNodes,
  getFileExt,
  getTypeField,
  getTypeName,
  isDesktopShell,
  maskPhone,
  newUuid,
  randomHex,
  toRouteName,
} from '@/utils/common'
import { PAYMENT_METHODS, PRINTER_TYPE_OPTIONS, PURCHASE_ORDERS_STATUS, SALES_ORDERS_STATUS, STOCK_FLOW_TYPES } from '@/utils/constant'

describe('enumerations and look-ups', () => {
  it.each([
    [SALES_ORDERS_STATUS, 4, '已签收'],
    [PURCHASE_ORDERS_STATUS, 4, ''],
    [PAYMENT_METHODS, '10', '微 信'],
    // Values compare strictly: the number 10 is not the account code "10".
    [PAYMENT_METHODS, 10, ''],
    [PRINTER_TYPE_OPTIONS, 'local', ''],
  ])('%#: getTypeName(…, %j) = %j', (options, value, name) => {
    expect(getTypeName(options, value)).toBe(name)
  })

  it('keeps listed orders and exact texts', () => {
    expect(STOCK_FLOW_TYPES.slice(0, 6).map((t) => t.value)).toEqual([0, 2, 3, 4, 1, 9])
    expect(getTypeField(PAYMENT_METHODS, '13', 'value', 'color')).toBe('#ff7043 ')
    expect(getTypeField(SALES_ORDERS_STATUS, 'x', 'name', 'color')).toBe('')
  })
})

describe('small helpers', () => {
  it.each([
    ['13812345678', '138****5678'],
    [13812345678, '138****5678'],
    ['1381234567', '1381234567'],
    [null, ''],
  ])('maskPhone(%j)', (input, output) => expect(maskPhone(input)).toBe(output))

  it.each([
    ['/sales/orders', 'SalesOrders'],
    ['/stock/goods/batch-list', 'StockGoodsBatchList'],
    ['https://example.com/a', ''],
    ['mailto:x@y.z', ''],
    ['', ''],
  ])('toRouteName(%j)', (path, name) => expect(toRouteName(path)).toBe(name))

  it.each([
    ['a.tar.gz', '.gz'],
    ['noext', ''],
    [undefined, ''],
  ])('getFileExt(%j)', (name, ext) => expect(getFileExt(name)).toBe(ext))

  it('cartesian varies the first list slowest and gives one empty combination for nothing', () => {
    expect(cartesian([[1, 2], ['a', 'b']])).toEqual([[1, 'a'], [1, 'b'], [2, 'a'], [2, 'b']])
    expect(cartesian([])).toEqual([[]])
  })

  it('filterTreeNodes drops a failing node with its subtree and keeps the input intact', () => {
    const tree = [
      { id: 1, ok: true, children: [{ id: 11, ok: false, children: [{ id: 111, ok: true }] }, { id: 12, ok: true }] },
      { id: 2, ok: false, children: [{ id: 21, ok: true }] },
    ]
    expect(filterTreeNodes(tree, (n) => n.ok)).toEqual([{ id: 1, ok: true, children: [{ id: 12, ok: true }] }])
    expect(tree[0].children).toHaveLength(2)
  })

  it('cloneData copies plain data deeply and leaves other values shared', () => {
    const date = new Date()
    const source = { a: [{ b: 1 }], date }
    const copy = cloneData(source)
    expect(copy).toEqual(source)
    expect(copy.a[0]).not.toBe(source.a[0])
    expect(copy.date).toBe(date)
  })

  it('random ids have the promised shapes', () => {
    expect(randomHex(9)).toMatch(/^[0-9a-f]{9}$/)
    expect(newUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
  })

  it('isDesktopShell follows the injected bridge', () => {
    expect(isDesktopShell()).toBe(false)
    window.shellBridge = {}
    expect(isDesktopShell()).toBe(true)
    delete window.shellBridge
  })
})
