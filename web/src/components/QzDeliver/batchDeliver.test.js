import { describe, expect, it } from 'vitest'
import { cardProblems, deliverCard, deliverDatas } from './batchDeliver'

const complete = { name: '好客超市', contact: '王五', telephone: '13800000000', regions: ['广东省', '广州市'], address: '中山路1号' }

describe('batch delivery cards', () => {
  it.each([
    ['a complete address', complete, []],
    ['a missing telephone', { ...complete, telephone: '' }, ['联系电话必填']],
    ['nothing at all', {}, ['联系人必填', '联系电话必填', '省市地区必填', '详细地址必填']],
  ])('%s', (_, bizInfo, problems) => expect(cardProblems({ bizInfo })).toEqual(problems))

  it('takes the snapshot with a name, else the older receiver, and sends a copy of it', () => {
    const card = deliverCard({ _id: 's1', orders_no: 'XS1', deliver_date: 7, store: { name: '' }, receiver: complete })
    expect(card).toMatchObject({ ordersId: 's1', name: '好客超市', deliverDate: 7 })
    const [sent] = deliverDatas([card])
    card.bizInfo.contact = '改了'
    expect(sent).toEqual({ ordersId: 's1', ordersNo: 'XS1', deliverDate: 7, bizInfo: complete, remark: '' })
  })
})
