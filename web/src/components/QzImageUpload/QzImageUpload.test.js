import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { effectScope } from 'vue'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

vi.mock('@arco-design/web-vue', async (original) => ({
  ...(await original()),
  Message: { success: vi.fn(), error: vi.fn(), clear: vi.fn() },
}))

import { Message } from '@arco-design/web-vue'
import { setupCloud } from '@/cloud'
import { useUserStore } from '@/stores/user'
import { useUpload } from '@/hooks/useUpload'
import QzImageUpload from './index.vue'
import { installFakeServer } from '../../../tests/helpers/fakeCloud'

const NOW = 1765600000000
const refusals = {
  broken: { status: 500, code: 'internal-error', message: '服务器内部错误' },
  full: { status: 403, code: 'storage-quota-exceeded', message: '存储空间不足: 已用 1023.5 MB, 上限 1024.0 MB' },
}
let uploads
let wrapper

beforeEach(() => {
  setActivePinia(createPinia())
  setupCloud()
  URL.createObjectURL = vi.fn(() => 'blob:preview')
  vi.spyOn(Date, 'now').mockReturnValue(NOW)
  uploads = []
  installFakeServer(({ url, body }) => {
    const cloudPath = body.get('cloudPath')
    uploads.push(cloudPath)
    const refusal = refusals[cloudPath.split('/')[0]]
    if (refusal) return { status: refusal.status, body: { success: false, error: { code: refusal.code, message: refusal.message } } }
    return { body: { fileID: `http://127.0.0.1/file/${cloudPath}`, url } }
  })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

function mountUpload(props = {}) {
  wrapper = mount(QzImageUpload, {
    props: { modelValue: [], ...props, 'onUpdate:modelValue': (value) => wrapper.setProps({ modelValue: value }) },
    global: { plugins: [ArcoVue, ArcoVueIcon] },
    attachTo: document.body,
  })
}

async function choose(...files) {
  const input = wrapper.find('input[type=file]').element
  Object.defineProperty(input, 'files', { value: files, configurable: true })
  input.dispatchEvent(new Event('change'))
  await vi.waitFor(() => expect(wrapper.findAll('.arco-upload-list-picture-status-uploading, .arco-upload-progress')).toHaveLength(0))
  await flushPromises()
}

const picture = (name, size = 1000) => new File([new Uint8Array(size)], name, { type: 'image/png' })

describe('QzImageUpload', () => {
  it('stores a picture as folder + time + its own extension, keeps its file id and reports the list', async () => {
    mountUpload({ cloudPath: 'cloud-file/c1/goods/', modelValue: ['http://127.0.0.1/file/old.png'] })
    await choose(picture('IMG.PNG'))
    expect(uploads).toEqual([`cloud-file/c1/goods/${NOW}.PNG`])
    const list = ['http://127.0.0.1/file/old.png', `http://127.0.0.1/file/cloud-file/c1/goods/${NOW}.PNG`]
    expect(wrapper.props('modelValue')).toEqual(list)
    expect(wrapper.emitted('on-success')).toEqual([[list]])
  })

  it.each([
    ['3 MB against the default 2 MB', {}, 3 * 1024 * 1024, '文件大小不能超过2M'],
    ['1.5 MB against 1 MB', { maxSize: 1048576 }, 1.5 * 1024 * 1024, '文件大小不能超过1M'],
    ['1.5 MB against 1.5 MB minus a byte', { maxSize: 1572863 }, 1.5 * 1024 * 1024, '文件大小不能超过1.5M'],
  ])('refuses a picture of %s before uploading', async (_, props, size, message) => {
    mountUpload(props)
    await choose(picture('a.png', size))
    expect(Message.error).toHaveBeenCalledWith(message)
    expect(uploads).toEqual([])
  })

  it.each(Object.keys(refusals))('a failed upload (%s) shows why and leaves its card in error and out of the value', async (folder) => {
    mountUpload({ cloudPath: `${folder}/`, modelValue: ['http://127.0.0.1/file/a.png'] })
    await choose(picture('b.png'))
    expect(Message.error).toHaveBeenCalledWith(refusals[folder].message)
    expect(wrapper.findAll('.arco-upload-list-picture-status-error')).toHaveLength(1)
    expect(wrapper.props('modelValue')).toEqual(['http://127.0.0.1/file/a.png'])
    expect(wrapper.emitted('on-success')).toBeUndefined()
  })

  it('offers no further card at the limit', async () => {
    mountUpload({ limit: 3, modelValue: ['u1', 'u2'] })
    expect(wrapper.find('.arco-upload-hide').exists()).toBe(false)
    await wrapper.setProps({ modelValue: ['u1', 'u2', 'u3'] })
    expect(wrapper.findAll('.arco-upload-list-picture')).toHaveLength(3)
    expect(wrapper.find('.arco-upload-hide').exists()).toBe(true)
  })

  it('useUpload puts avatars under the user and other pictures under the company', () => {
    const store = useUserStore()
    store.userInfo._id = 'u7'
    store.companyInfo._id = 'c9'
    const [avatar, goods] = effectScope().run(() => [useUpload({ type: 'avatar' }), useUpload({ type: 'goods' })])
    expect([avatar.cloudPath.value, goods.cloudPath.value]).toEqual(['cloud-file/u7/avatar/', 'cloud-file/c9/goods/'])
  })
})
