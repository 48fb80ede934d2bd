import { describe, expect, it } from 'vitest'
import { batchQtyText, serialMoveText, shownBatchState, validityText } from './traceView'

const NOW = new Date(2026, 11, 13, 12).getTime()
const HOUR = 3600000

describe('ledger display', () => {
  it.each([
    [undefined, '~'],
    [NOW, '已过期'],
    [NOW - HOUR, '已过期'],
    [NOW + 36 * HOUR, '2 天'],
    [NOW + 24 * HOUR, '1 天'],
  ])('validity until %s reads %s', (expire, text) => expect(validityText(expire, NOW)).toBe(text))

  it.each([
    [{ state: 1, expire_date: NOW - HOUR }, 2],
    [{ state: 1, expire_date: NOW + HOUR }, 1],
    [{ state: 3, expire_date: NOW - HOUR }, 3],
    [{ state: 1 }, 1],
  ])('batch %j shows state %i', (batch, state) => expect(shownBatchState(batch, NOW)).toBe(state))

  it.each([
    [{ type: 1, stk_type: 2 }, '入库'],
    [{ type: -1, stk_type: -1 }, '出库'],
    [{ type: 1, stk_type: -1 }, '入库(撤销)'],
    [{ type: -1, stk_type: 9 }, '出库(撤销)'],
  ])('movement %j reads %s', (record, text) => expect(serialMoveText(record)).toBe(text))

  it('shows batch quantities in the stock unit', () => {
    const goods = { unit: '瓶', stock_unit: '箱', unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12 }] }
    expect(batchQtyText(27, goods)).toBe('2箱3瓶')
    expect(batchQtyText(5, { unit: '瓶' })).toBe('5瓶')
  })
})
