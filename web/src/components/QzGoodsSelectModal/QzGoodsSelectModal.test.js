import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { listGoods } from '@/api/goods'
import QzGoodsSelectModal from './index.vue'

// 可乐 at 10.00 and 矿泉水 with a store price of 4.20 are picked by quantity; 衬衫 has SKUs and
// goes through the SKU dialog.
const COLA = { _id: 'g1', name: '可乐', code: 'SP1', unit: '瓶', price: 1000 }
const WATER = { _id: 'g2', name: '矿泉水', code: 'SP2', unit: '瓶', price: 500, is_store_price: true, store_prices: [{ sku_id: '', unit: '瓶', scale: 1, price: 420 }] }
const SHIRT = { _id: 'g3', name: '衬衫', code: 'SP3', unit: '件', price: 2000, sku_diff_price: true, spec_list: [{ name: '颜色', values: ['红', '蓝'] }] }
vi.mock('@/api/goods', () => ({ listGoods: vi.fn(async () => ({ data: { data: [COLA, WATER, SHIRT], total: 3 } })) }))

// The category tree is not under test: a button that picks category c1.
const TreeStub = defineComponent({ emits: ['select'], setup: (_, { emit }) => () => h('button', { class: 'tree-stub', onClick: () => emit('select', { _id: 'c1' }) }) })

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  listGoods.mockClear()
})

async function openModal(onBeforeGoodsOk) {
  wrapper = mount(QzGoodsSelectModal, {
    props: { onBeforeGoodsOk },
    attachTo: document.body,
    global: {
      plugins: [ArcoVue, ArcoVueIcon],
      // a level-1 customer (85%) and a fixed warehouse, as a sales form provides them
      provide: { bizInfo: { _id: 's1', type: 'store', discount_rate: 85 }, warehouseInfo: { _id: 'w1', name: '主仓' } },
      stubs: { CateTreePanel: TreeStub },
    },
  })
  wrapper.vm.show()
  await flushPromises()
}

const rowOf = (name) => [...document.body.querySelectorAll('tbody tr')].find((tr) => tr.textContent.includes(name))
async function typeQty(name, qty) {
  const input = rowOf(name).querySelector('input')
  input.value = String(qty)
  input.dispatchEvent(new Event('input'))
  // typing and leaving the box are separate events for the page too
  await flushPromises()
  input.dispatchEvent(new Event('blur'))
  await flushPromises()
}
const footer = () => document.body.querySelector('.select-modal__footer').textContent
const clickButton = async (text) => {
  ;[...document.body.querySelectorAll('button')].find((b) => b.textContent.replace(/\s/g, '') === text).click()
  await flushPromises()
}

describe('multi-pick goods dialog', () => {
  it('hands over several goods at once, each at the customer’s level price, SKU goods through the SKU dialog', async () => {
    const shirtLines = [
      { ...SHIRT, sku_id: 'k1', goods_num: 2, main_price: 1700 },
      { ...SHIRT, sku_id: 'k2', goods_num: 1, main_price: 1700 },
    ]
    const onBeforeGoodsOk = vi.fn(async () => shirtLines)
    await openModal(onBeforeGoodsOk)
    expect(listGoods).toHaveBeenCalledWith(expect.objectContaining({ storeId: 's1', warehouseId: 'w1', showStock: true, simple: true }))

    await typeQty('可乐', 3)
    await typeQty('矿泉水', 2)
    rowOf('衬衫').querySelector('a, .arco-link').click()
    await flushPromises()
    expect(onBeforeGoodsOk).toHaveBeenCalledWith(expect.objectContaining({ _id: 'g3' }), { datas: [] })
    expect(footer()).toContain('您已选择：3种商品')
    // the SKU goods shows the sum of its lines
    expect(rowOf('衬衫').querySelector('input').value).toBe('3')

    await clickButton('确定提交')
    const [picked] = wrapper.emitted('submit')[0]
    expect(picked.map((l) => [l._id, l.sku_id, l.goods_num, l.main_price])).toEqual([
      ['g1', '', 3, 850],
      ['g2', '', 2, 420],
      ['g3', 'k1', 2, 1700],
      ['g3', 'k2', 1, 1700],
    ])
  })

  it('a quantity of 0 or the check mark drops a pick; a new search keeps the picks; a new category searches in it', async () => {
    await openModal(undefined)
    await typeQty('可乐', 3)
    await typeQty('矿泉水', 2)
    await typeQty('可乐', 0)
    expect(footer()).toContain('您已选择：1种商品')

    document.body.querySelector('.tree-stub').click()
    await flushPromises()
    expect(listGoods).toHaveBeenLastCalledWith(expect.objectContaining({ cid: 'c1', pageNo: 1 }))
    expect(footer()).toContain('您已选择：1种商品')
    expect(rowOf('矿泉水').querySelector('input').value).toBe('2')

    rowOf('矿泉水').querySelector('td a, td .arco-link').click()
    await flushPromises()
    expect(footer()).toContain('您已选择：0种商品')
    await clickButton('确定提交')
    expect(wrapper.emitted('submit')[0][0]).toEqual([])
  })
})
