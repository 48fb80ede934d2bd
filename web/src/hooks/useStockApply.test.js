import '../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { listWarehouse } from '@/api/warehouse'
import QzWarehouseSelectModal from '@/components/QzWarehouseSelectModal/index.vue'
import { useStockApply } from './useStockApply'

const router = vi.hoisted(() => ({ push: vi.fn() }))
vi.mock('vue-router', () => ({ useRouter: () => router }))
vi.mock('@/api/warehouse', () => ({ listWarehouse: vi.fn() }))

// A detail page as the order pages will be: "全部出库" asks for the warehouse unless lines are traced.
const applied = []
const Host = defineComponent({
  setup(_, { expose }) {
    const modalRef = ref()
    const success = vi.fn(async (warehouse) => {
      if (warehouse.name === '坏仓库') throw new Error('refused')
      applied.push(warehouse)
    })
    const { applyStockAll, applyStockPart } = useStockApply('sales', {
      applyAll: () => modalRef.value.select({ success }),
    })
    expose({ applyStockAll, applyStockPart, success })
    return () => h(QzWarehouseSelectModal, { ref: modalRef })
  },
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  applied.length = 0
  vi.clearAllMocks()
})

const mountHost = async () => {
  wrapper = mount(Host, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  await flushPromises()
}
const modal = () => document.querySelector('.arco-modal')
// jsdom runs no transitions, so a closed dialog stays in the page: ask the dialog itself.
const modalShown = () => wrapper.findComponent({ name: 'Modal' }).props('visible')
const pressOk = async () => {
  ;[...modal().querySelectorAll('button')].find((button) => button.textContent.trim() === '确定').click()
  await flushPromises()
}

describe('applying an order to stock', () => {
  it.each([
    ['a batch-traced line', { _id: 'o1', orders_goods: [{ trace_type: 0 }, { trace_type: 2 }] }],
    ['a traced order', { _id: 'o1', has_trace: true, orders_goods: [] }],
  ])('opens the stock document form for %s', async (_, order) => {
    await mountHost()
    wrapper.vm.applyStockAll(order)
    await flushPromises()
    expect(router.push).toHaveBeenCalledWith({ path: '/stock/orders/create', query: { ordersId: 'o1', ordersType: 'sales', t: expect.any(Number) } })
    expect(listWarehouse).not.toHaveBeenCalled()
    expect(modalShown()).toBe(false)
  })

  it('asks for one warehouse, lists a locked one as such, and lets the caller decide', async () => {
    listWarehouse.mockResolvedValue({
      data: [
        { _id: 'w1', name: '坏仓库', state: 1 },
        { _id: 'w2', name: '', warehouse_name: '锁定仓', state: 2, remark: '盘点中' },
      ],
    })
    await mountHost()
    wrapper.vm.applyStockAll({ _id: 'o1', orders_goods: [{ trace_type: 0 }] })
    await flushPromises()
    expect(router.push).not.toHaveBeenCalled()
    expect(listWarehouse).toHaveBeenCalledWith({ keyword: '', pageSize: 50, simple: true })
    expect(modal().textContent).toContain('选择仓库')
    expect(modal().textContent).toContain('锁定仓（已锁定）')
    expect(modal().textContent).toContain('盘点中')

    // The first is chosen at first; a failed apply keeps the dialog open.
    await pressOk()
    expect(wrapper.vm.success).toHaveBeenCalledWith(expect.objectContaining({ _id: 'w1' }))
    expect(modalShown()).toBe(true)

    modal().querySelectorAll('input[type="radio"]')[1].click()
    await flushPromises()
    await pressOk()
    expect(applied).toEqual([expect.objectContaining({ _id: 'w2', label: '锁定仓' })])
    await flushPromises()
    expect(modalShown()).toBe(false)
  })

  it('"部分" always goes to the stock document form', async () => {
    await mountHost()
    wrapper.vm.applyStockPart({ _id: 'o2', orders_goods: [] })
    expect(router.push.mock.calls[0][0].query).toMatchObject({ ordersId: 'o2', ordersType: 'sales' })
  })
})
