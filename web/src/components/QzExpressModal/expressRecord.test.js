import { describe, expect, it } from 'vitest'
import { expressForm, expressRecord } from './expressRecord'

describe('an express record', () => {
  it.each([
    [12.5, 1250],
    [0.01, 1],
    [undefined, 0],
  ])('a fee of %s yuan is sent as %s fen', (fee, fen) => {
    expect(expressRecord({ ...expressForm({ rel_id: 's1' }), fee_yuan: fee }).fee_money).toBe(fen)
  })

  it('opens a saved record with its fee back in yuan and sends no id in the record', () => {
    const form = expressForm({ _id: 'd1', rel_id: 's1', express_code: 'yunda', express_name: '韵达快递', fee_money: 1250, imgs: ['a.png'] })
    expect(form.fee_yuan).toBe(12.5)
    const sent = expressRecord(form)
    expect(sent).toMatchObject({ rel_id: 's1', rel_type: 'sales', express_code: 'yunda', fee_money: 1250, fee_paytype: 1, imgs: ['a.png'] })
    expect(sent).not.toHaveProperty('_id')
  })
})
