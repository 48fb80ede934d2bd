import '../../../tests/helpers/arcoDom'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ArcoVue from '@arco-design/web-vue'

vi.mock('@arco-design/web-vue', async (original) => ({
  ...(await original()),
  Message: { error: vi.fn(), clear: vi.fn() },
  Notification: { error: vi.fn() },
}))

import { setupCloud } from '@/cloud'
import SceneQrcode from './index.vue'
import { fnAnswer, installFakeServer } from '../../../tests/helpers/fakeCloud'

let wrapper

function mountScene(props) {
  wrapper = mount(SceneQrcode, { props: { type: 'local', watch: true, ...props }, global: { plugins: [ArcoVue] } })
  return wrapper
}

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  setupCloud()
})
afterEach(() => {
  wrapper?.unmount()
  vi.useRealTimers()
})

describe('scene QR code', () => {
  it('polls a waiting scene every 1.5 s until closed, and no request follows the close', async () => {
    const calls = installFakeServer(({ body }) =>
      body.action === 'common/createSceneQrCode'
        ? fnAnswer({ code: 0, data: { sceneId: 's1', qrcode: 'data:image/png;base64,x' } })
        : fnAnswer({ code: 0, data: { state: 0 } }),
    )
    const polls = () => calls.filter((c) => c.body.action === 'common/getScene').length
    const scene = mountScene({ options: { memberId: 'm1' } })
    await scene.vm.load()
    await vi.advanceTimersByTimeAsync(3000)
    expect(polls()).toBe(3)
    expect(calls[0].body.data).toEqual({ scene: 'local', data: { memberId: 'm1' } })
    expect(scene.text()).toContain('打开微信扫一扫二维码')

    scene.vm.close()
    await vi.advanceTimersByTimeAsync(6000)
    expect(polls()).toBe(3)
  })

  it('reports completion with the phone result and stops', async () => {
    const states = [{ state: 1 }, { state: 9, data: { lng: 1, lat: 2 } }]
    installFakeServer(({ body }) =>
      body.action === 'common/createSceneQrCode'
        ? fnAnswer({ code: 0, data: { sceneId: 's1', qrcode: 'q' } })
        : fnAnswer({ code: 0, data: states.shift() }),
    )
    const scene = mountScene()
    await scene.vm.load()
    await vi.advanceTimersByTimeAsync(0)
    expect(scene.text()).toContain('已扫描二维码，请下一步')
    await vi.advanceTimersByTimeAsync(1500)
    expect(scene.emitted('on-complate')[0][0]).toMatchObject({ state: 9, data: { lng: 1, lat: 2 } })
    expect(scene.text()).toContain('扫码成功, 请稍候～')
  })

  it('a failed creation shows the retry tile, which creates a new scene', async () => {
    let fail = true
    const calls = installFakeServer(({ body }) =>
      body.action === 'common/createSceneQrCode' && fail
        ? fnAnswer({ code: 'scene-failed', message: '创建失败' })
        : fnAnswer({ code: 0, data: { sceneId: 's2', qrcode: 'q', state: 0 } }),
    )
    const scene = mountScene({ watch: false })
    await scene.vm.load()
    await flushPromises()
    expect(scene.emitted('on-error')).toHaveLength(1)
    const retry = scene.find('.scene-qrcode__retry')
    expect(retry.text()).toBe('二维码失效 点击重试')

    fail = false
    await retry.trigger('click')
    await flushPromises()
    expect(calls.filter((c) => c.body.action === 'common/createSceneQrCode')).toHaveLength(2)
    expect(scene.find('.scene-qrcode__retry').exists()).toBe(false)
    expect(scene.emitted('on-init')).toHaveLength(1)
  })
})
