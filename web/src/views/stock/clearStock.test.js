// A refused 清空 on any of the three stock pages, or a refused customer delete, is the request
// layer's to show: the page neither breaks nor claims success.
import '../../../tests/helpers/arcoDom'
import { quietFeedback } from '../../../tests/helpers/quietFeedback'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ArcoVue, { Message } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { useUserStore } from '@/stores/user'
import { deleteStockGoods, getStockGoodsDetail, listStockGoods } from '@/api/stockGoods'
import { listGoodsWarn } from '@/api/stockWarning'
import { deleteStore, getStore } from '@/api/store'
import StockIndex from './index.vue'
import StockWarning from './warning.vue'
import StockGoodsDetail from './goods/detail.vue'
import StoreDetail from '../store/detail.vue'

const nav = vi.hoisted(() => ({ closeCurrent: () => {} }))
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }), useRoute: () => ({ params: { id: 'g1' }, query: {} }) }))
vi.mock('@/hooks/useRoute', () => ({ useRoute: () => ({ route: { params: { id: 's1' } }, router: { push: vi.fn() }, closeCurrent: nav.closeCurrent }) }))
vi.mock('@/api/stockGoods', () => ({ listStockGoods: vi.fn(), listStockGoodsSkus: vi.fn(), exportStockGoods: vi.fn(), getStockGoodsDetail: vi.fn(), deleteStockGoods: vi.fn() }))
vi.mock('@/api/stockWarning', () => ({ listGoodsWarn: vi.fn(), listBatchWarn: vi.fn(), updateGoodsWarn: vi.fn() }))
vi.mock('@/api/store', () => ({ getStore: vi.fn(), deleteStore: vi.fn(), saveStore: vi.fn() }))
vi.mock('@/hooks/useGoods', async () => {
  const { ref } = await vi.importActual('vue')
  return { useGoods: () => ({ categoryList: ref([]), loadCategoryData: vi.fn(async () => {}) }) }
})
vi.mock('@/components/QzWarehouseSelecter/index.vue', () => ({ default: { name: 'QzWarehouseSelecter', render: () => null } }))
vi.mock('./goods/components/StockSpreadView.vue', () => ({
  default: { name: 'StockSpreadView', setup: (_, { expose }) => expose({ loadData: async () => {} }), render: () => null },
}))

const ROW = { _id: 'g1', name: '可乐', unit: '瓶', unit_list: [{ unit: '瓶', scale: 1 }], stock_num: 5 }
const refusal = () => Object.assign(new Error('库存已锁定'), { answer: { code: 'refused' } })

let errors
let wrapper
beforeEach(() => {
  setActivePinia(createPinia())
  useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'creator', permissions: [] }
  quietFeedback()
  errors = []
  listStockGoods.mockResolvedValue({ data: { data: [ROW], total: 1 } })
  listGoodsWarn.mockResolvedValue({ data: { data: [ROW], total: 1 } })
  getStockGoodsDetail.mockResolvedValue({ data: ROW })
  deleteStockGoods.mockRejectedValue(refusal())
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

const open = async (page) => {
  wrapper = mount(page, {
    attachTo: document.body,
    global: { plugins: [ArcoVue, ArcoVueIcon], directives: { hasPerm: {} }, config: { errorHandler: (error) => errors.push(error) } },
  })
  await flushPromises()
}
const byText = (selector, text) => [...document.body.querySelectorAll(selector)].find((el) => el.textContent.trim() === text)

describe('refused 清空', () => {
  it.each([
    ['the stock list', StockIndex, '清空'],
    ['the stock warnings', StockWarning, '清空'],
    ['the goods stock page', StockGoodsDetail, '清空库存'],
  ])('on %s is reported once and changes nothing', async (_, page, label) => {
    await open(page)
    byText('.arco-link, .arco-btn', label).click()
    await flushPromises()
    byText('.arco-popconfirm .arco-btn', '确定').click()
    await flushPromises()
    expect(deleteStockGoods).toHaveBeenCalledWith('g1', '')
    expect(errors).toEqual([])
    expect(Message.success).not.toHaveBeenCalled()
  })
})

describe('refused customer delete', () => {
  it('keeps the detail page open and claims nothing', async () => {
    getStore.mockResolvedValue({ data: { _id: 's1', name: '张三超市', state: 1 } })
    deleteStore.mockRejectedValue(refusal())
    nav.closeCurrent = vi.fn()
    const asked = quietFeedback()
    await open(StoreDetail)
    byText('.arco-btn', '删除').click()
    await expect(asked.options.onOk()).resolves.toBeUndefined()
    expect(nav.closeCurrent).not.toHaveBeenCalled()
    expect(Message.success).not.toHaveBeenCalled()
  })
})
