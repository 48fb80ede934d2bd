import '../../../tests/helpers/arcoDom'
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'
import QzOrdersGoodsView from './index.vue'

const LINES = [
  { _id: 'a', goods_name: '可乐', goods_no: 'SP001', goods_img: 'http://x/a.png', trace_type: 1, goods_cnt: 2, goods_price: 150, total_money: 300 },
  { _id: 'b', goods_name: '雪碧', biz_type: 'return', goods_cnt: -1, goods_price: 200, total_money: -200 },
]

describe('read-only order lines on a page', () => {
  it('shows the picture and trace tag under a theme with pictures, and the 合计 row', () => {
    const theme = [
      { name: 'goods_img', label: '图片' },
      { name: 'goods_name', label: '名称' },
      { name: 'goods_cnt', label: '数量', sum: true },
      { name: 'total_money', label: '金额' },
    ]
    const wrapper = mount(QzOrdersGoodsView, {
      props: { data: LINES },
      slots: { footer: '<p class="foot">尾部</p>' },
      global: { plugins: [ArcoVue], provide: { 'theme-table-columns': theme } },
    })
    const rows = wrapper.findAll('.arco-table-tr').map((row) => row.text())
    expect(rows[0]).toMatch(/名称.*数量.*金额/)
    expect(rows[1]).toMatch(/^1可乐SNNo：SP0012\s*3\.00$/)
    expect(rows[2]).toMatch(/^退货雪碧-1\s*-2\.00$/)
    expect(rows.at(-1)).toMatch(/合计1\s*1\.00/)
    expect(wrapper.find('img').attributes('src')).toBe('http://x/a.png?x-oss-process=image/resize,w_600')
    expect(wrapper.find('.foot').exists()).toBe(true)
  })

  it('shows no picture without one in the theme, and no 合计 when asked not to', () => {
    const wrapper = mount(QzOrdersGoodsView, { props: { data: LINES, showSummary: false }, global: { plugins: [ArcoVue] } })
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.text()).not.toContain('合计')
    expect(wrapper.text()).toContain('原价(元)')
  })
})
