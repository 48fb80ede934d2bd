import { describe, expect, it } from 'vitest'
import { applyParsed, deliverForm, formData, formProblem } from './deliverForm'

const receiver = { contact: '王五', telephone: '13800000000', regions: ['广东省', '广州市', '天河区'], regioncode: '440106', address: '中山路1号' }
const filled = (change = {}) => ({ ...deliverForm(null, 1000), goods_name: '衣服', rec_man: { ...deliverForm().rec_man, ...receiver }, ...change })

describe('the custom delivery order form', () => {
  it.each([
    ['no date', { orders_date: null }, '请选择发货日期'],
    ['an empty receiver', { rec_man: deliverForm().rec_man }, '请填写收件人信息'],
    ['no contact', { rec_man: { ...receiver, contact: '' } }, '联系人不能为空'],
    // The telephone is asked for before the region is looked at.
    ['neither telephone nor region', { rec_man: { ...receiver, telephone: '', regions: [], regioncode: '' } }, '联系电话不能为空'],
    ['a mobile stands for the telephone', { rec_man: { ...receiver, telephone: '', mobile: '13900000000' } }, ''],
    ['no region', { rec_man: { ...receiver, regions: [], regioncode: '' } }, '请选择所属地区'],
    ['no address', { rec_man: { ...receiver, address: '' } }, '联系地址不能为空'],
    ['a blank goods name', { goods_name: '  ' }, '请填写物品名称'],
    ['everything needed', {}, ''],
  ])('%s', (_, change, problem) => expect(formProblem(filled(change))).toBe(problem))

  it('fills the parties from the parser: the receiver’s telephone and the sender’s mobile', () => {
    const form = deliverForm()
    const parsed = { name: '李四', mobile: '13911112222', province: '浙江省', city: '杭州市', area: '余杭区', code: '330110', details: '工业园3号' }
    applyParsed(form.rec_man, parsed, 'receiver')
    applyParsed(form.send_man, { ...parsed, mobile: '', phone: '0571-88886666' }, 'sender')
    expect(form.rec_man).toMatchObject({ contact: '李四', mobile: '13911112222', telephone: '13911112222', address: '工业园3号', regioncode: '330110', addressfull: '浙江省 杭州市 余杭区 工业园3号' })
    expect(form.send_man).toMatchObject({ mobile: '0571-88886666', telephone: '' })
  })

  it('edits a saved order and sends both addresses composed', () => {
    const form = deliverForm({ orders_date: 5, rec_man: receiver, weight: 0, goods_name: '鞋', imgs: ['a.png'], rel_id: 's1' })
    expect(form).toMatchObject({ orders_date: 5, weight: 0, volume: 0, goods_name: '鞋' })
    expect(form).not.toHaveProperty('imgs')
    expect(formData(form).rec_man.addressfull).toBe('广东省 广州市 天河区 中山路1号')
  })
})
