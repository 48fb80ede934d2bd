// The finance master pages name themselves above their buttons.
import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import AccountIndex from './account/index.vue'
import TransferIndex from './transfer/index.vue'
import SubjectIndex from './dailyIncpay/subject/index.vue'

vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }), useRoute: () => ({ path: '/', query: {}, params: {} }) }))
vi.mock('@/api/account', () => ({ listAccount: vi.fn(async () => ({ data: [] })), getAccount: vi.fn(), deleteAccount: vi.fn(), saveAccount: vi.fn() }))
vi.mock('@/api/finTransfer', () => ({ listTransfer: vi.fn(async () => ({ data: { data: [], total: 0 } })), deleteTransfer: vi.fn() }))
vi.mock('@/api/subject', () => ({ listSubject: vi.fn(async () => ({ data: [] })), deleteSubject: vi.fn(), importSubject: vi.fn() }))
vi.mock('@/hooks/useDict', async () => {
  const { ref } = await vi.importActual('vue')
  return { useDict: () => ({ data: ref([]) }) }
})

let wrapper
afterEach(() => wrapper?.unmount())

describe('finance page headings', () => {
  it.each([
    [AccountIndex, '账户管理'],
    [TransferIndex, '账户转账'],
    [SubjectIndex, '收支科目'],
  ])('%#: %s', async (page, heading) => {
    wrapper = mount(page, { global: { plugins: [ArcoVue, ArcoVueIcon, createPinia()], directives: { hasPerm: {} } } })
    await flushPromises()
    expect(wrapper.find('.gi-table__title').text()).toContain(heading)
  })
})
