// The account picker's "新增账户" opens the account page with `type` "create": the add dialog opens,
// also when the page's tab was open already.
import '../../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { useUserStore } from '@/stores/user'
import { nextTick, reactive } from 'vue'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import AccountIndex from './index.vue'

const route = reactive({ path: '/finance/account/index', fullPath: '/finance/account/index', query: {} })
vi.mock('vue-router', () => ({ useRoute: () => route, useRouter: () => ({ push: vi.fn() }) }))
vi.mock('@/api/account', () => ({ listAccount: vi.fn(async () => ({ data: [] })), getAccount: vi.fn(), deleteAccount: vi.fn(), saveAccount: vi.fn() }))
vi.mock('@/hooks/useDict', async () => {
  const { ref } = await vi.importActual('vue')
  return { useDict: () => ({ data: ref([]) }) }
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const goTo = async (fullPath, query) => {
  Object.assign(route, { path: '/finance/account/index', fullPath, query })
  await nextTick()
  await flushPromises()
}

describe('account page opened to add', () => {
  it('opens the add dialog on arrival and when its open tab is sent there again', async () => {
    setActivePinia(createPinia())
    useUserStore().companyInfo = { _id: 'c1', name: '公司', role: 'member', permissions: ['account-create'] }
    Object.assign(route, { fullPath: '/finance/account/index?type=create', query: { type: 'create' } })
    wrapper = mount(AccountIndex, { attachTo: document.body, global: { plugins: [ArcoVue, ArcoVueIcon], directives: { hasPerm: {} } } })
    await flushPromises()
    const modal = wrapper.findAllComponents({ name: 'Modal' }).find((m) => m.props('title') === '新增账户')
    expect(modal.props('visible')).toBe(true)

    modal.vm.$emit('update:visible', false)
    await goTo('/finance/account/index', {})
    expect(modal.props('visible')).toBe(false)
    await goTo('/finance/account/index?type=create', { type: 'create' })
    expect(modal.props('visible')).toBe(true)
  })
})
