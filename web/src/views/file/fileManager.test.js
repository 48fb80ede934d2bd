// The file manager: its toolbar and batch mode, the file menu's dialogs that check what they ask
// and change nothing, the floating audio box kept whole inside the window, and the detail page
// reading another file when only its query changes.
import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { nextTick, reactive } from 'vue'
import ArcoVue, { Message, Modal } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { getFileList } from '@/api/file'
import FileAudioBox from './components/FileAudioBox.vue'
import FileBrowser from './main/FileBrowser.vue'
import FileDetail from './detail/index.vue'

const route = reactive({ path: '/file', fullPath: '/file', query: {} })
const push = vi.fn()
vi.mock('vue-router', () => ({ useRoute: () => route, useRouter: () => ({ push, back: vi.fn() }) }))
vi.mock('@/api/file', () => ({ getFileList: vi.fn() }))
vi.mock('v-viewer', () => ({ api: vi.fn() }))

const FILES = [
  { id: 'f1', name: '合同', extendName: 'docx', size: 12, updateTime: '2026-01-02 10:00', filePath: '/文档', src: '/files/f1.docx' },
  { id: 'f2', name: '开业', extendName: 'mp3', size: 300, updateTime: '2026-01-03 10:00', filePath: '/音频', src: '/files/f2.mp3' },
  { id: 'f3', name: '宣传', extendName: 'mp3', size: 200, updateTime: '2026-01-04 10:00', filePath: '/音频', src: '/files/f3.mp3' },
]

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(Message, 'success').mockImplementation(() => {})
  getFileList.mockResolvedValue({ data: { records: FILES } })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  sessionStorage.clear()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const mountBrowser = () => {
  wrapper = mount(FileBrowser, { props: { files: FILES }, global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  return flushPromises()
}
const button = (text) => wrapper.findAll('button').find((node) => node.text().trim() === text)
const dialog = (title) => wrapper.findAllComponents({ name: 'Modal' }).find((modal) => modal.props('title') === title)
const fieldOf = (title) =>
  [...document.querySelectorAll('.arco-modal')].find((modal) => modal.querySelector('.arco-modal-title')?.textContent.trim() === title).querySelector('input')

describe('file manager toolbar', () => {
  it('batch mode ticks files and offers a delete that only asks', async () => {
    const confirm = vi.spyOn(Modal, 'confirm').mockImplementation(() => {})
    await mountBrowser()
    expect(wrapper.find('.file-browser__batch-delete').exists()).toBe(false)
    await button('批量操作').trigger('click')
    const remove = wrapper.find('.file-browser__batch-delete')
    expect(remove.attributes('disabled')).toBeDefined()
    await wrapper.findAll('.file-browser__check input')[1].trigger('click')
    expect(remove.attributes('disabled')).toBeUndefined()
    await remove.trigger('click')
    expect(confirm.mock.calls[0][0]).toMatchObject({ title: '提示', content: '是否确认删除？' })

    await button('取消批量').trigger('click')
    expect(wrapper.find('.file-browser__check').exists()).toBe(false)
    expect(button('批量操作')).toBeDefined()
  })

  it('shows the fixed path 全部 / 文件夹 / 分类 and the tooltips of its buttons', async () => {
    await mountBrowser()
    expect(wrapper.findAll('.file-browser__path .arco-breadcrumb-item').map((item) => item.text().trim())).toEqual(['全部', '文件夹', '分类'])
    const tips = wrapper.findAllComponents({ name: 'Tooltip' }).map((tip) => tip.props('content'))
    expect(tips).toEqual(['传输列表', '排序', '视图'])
  })
})

describe('file menu', () => {
  const pick = async (key, file = FILES[0]) => {
    wrapper.findAllComponents({ name: 'Dropdown' }).find((node) => node.props('trigger') === 'contextMenu').vm.$emit('select', key)
    await flushPromises()
    return file
  }

  it.each([
    ['rename', '重命名', '合同', '请输入文件名称', '模拟重命名成功'],
    ['move', '移动到', '/文档', '请输入目标路径', '模拟移动成功'],
  ])('%s opens %s on the file, refuses an empty field, and says the change was simulated', async (key, title, prefilled, empty, done) => {
    await mountBrowser()
    await pick(key)
    expect(Message.success).toHaveBeenCalledWith(`点击了${key}`)
    const modal = dialog(title)
    expect(modal.props('visible')).toBe(true)
    const input = fieldOf(title)
    expect(input.value).toBe(prefilled)

    input.value = ''
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(await modal.props('onBeforeOk')()).toBe(false)
    expect(document.querySelector('.arco-form-item-message').textContent.trim()).toBe(empty)

    input.value = 'x'
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    vi.useFakeTimers()
    let closed
    modal.props('onBeforeOk')().then((result) => (closed = result))
    await vi.advanceTimersByTimeAsync(299)
    expect(closed).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    expect(closed).toBe(true)
    expect(Message.success).toHaveBeenLastCalledWith(done)
  })

  it('moving to a folder of the tree takes "/" and its name', async () => {
    await mountBrowser()
    await pick('move')
    const folder = [...document.querySelectorAll('.file-browser__folders .arco-tree-node-title')].find((node) => node.textContent.trim() === '合同')
    folder.click()
    await flushPromises()
    expect(fieldOf('移动到').value).toBe('/合同')
  })

  it('asks before deleting and finishes a moment later without deleting; 详情 opens the detail page', async () => {
    const warning = vi.spyOn(Modal, 'warning').mockImplementation(() => {})
    await mountBrowser()
    await pick('delete')
    const asked = warning.mock.calls[0][0]
    expect(asked).toMatchObject({ title: '提示', content: '是否删除该文件？', hideCancel: false, okButtonProps: { status: 'danger' } })
    vi.useFakeTimers()
    const finished = asked.onBeforeOk()
    await vi.advanceTimersByTimeAsync(300)
    expect(await finished).toBe(true)
    vi.useRealTimers()

    await pick('detail')
    expect(push).toHaveBeenCalledWith({ path: '/file/detail', query: { id: 'f1' } })
  })
})

describe('audio box', () => {
  let width
  beforeEach(() => {
    // jsdom lays nothing out: the box is as wide as the page would draw it.
    width = vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(344)
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(110)
    Object.assign(window, { innerWidth: 1280, innerHeight: 800 })
  })

  const box = () => document.querySelector('.file-audio')
  const left = () => Number.parseFloat(box().style.left)

  it('opens at the right edge and whole inside a 1280×800 window, and is never dragged past it', async () => {
    wrapper = mount(FileAudioBox, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
    wrapper.vm.show(FILES[1])
    await nextTick()
    await nextTick()
    expect(left() + 344).toBeLessThanOrEqual(1280)
    expect(box().style.top).toBe('40px')

    const head = box().querySelector('.file-audio__head')
    head.dispatchEvent(new PointerEvent('pointerdown', { clientX: 1000, clientY: 50 }))
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 1270, clientY: 790 }))
    window.dispatchEvent(new PointerEvent('pointerup'))
    await nextTick()
    expect([left(), Number.parseFloat(box().style.top)]).toEqual([1280 - 344, 800 - 110])
    expect(JSON.parse(sessionStorage.getItem('AudioDialogXY'))).toEqual({ x: 936, y: 690 })
  })

  it('a second file leaves the box playing the first', async () => {
    wrapper = mount(FileAudioBox, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
    expect(wrapper.vm.show(FILES[1])).toBe(true)
    expect(wrapper.vm.show(FILES[2])).toBe(false)
    await nextTick()
    expect(box().textContent).toContain('开业.mp3')
    expect(width).toHaveBeenCalled()
  })
})

describe('file detail page', () => {
  it('reads the file again when only the query names another', async () => {
    Object.assign(route, { path: '/file/detail', fullPath: '/file/detail?id=f1', query: { id: 'f1' } })
    wrapper = mount(FileDetail, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
    await flushPromises()
    expect(wrapper.text()).toContain('合同.docx')

    Object.assign(route, { fullPath: '/file/detail?id=f2', query: { id: 'f2' } })
    await flushPromises()
    expect(getFileList).toHaveBeenCalledTimes(2)
    expect(wrapper.text()).toContain('开业.mp3')
    expect(wrapper.text()).not.toContain('合同.docx')
  })
})
