import { afterAll, afterEach, vi } from 'vitest'
import { enableAutoUnmount } from '@vue/test-utils'
// The kit's message and notification modules alone, the very ones its entry hands out in the
// suites (its CommonJS build): loading the whole kit here cost every file about half a second,
// most of them files that never touch it.
import Message from '@arco-design/web-vue/lib/message/index.js'
import Notification from '@arco-design/web-vue/lib/notification/index.js'

// The progress bar finishes on timers that can outlive a test file's DOM and then fail
// the run from nowhere; no test looks at the bar, so every test gets a silent one.
vi.mock('nprogress', () => {
  const bar = { configure: vi.fn(), start: vi.fn(), done: vi.fn(), set: vi.fn(), inc: vi.fn(), remove: vi.fn() }
  return { default: bar }
})

// A component left mounted can re-render (a message's leave transition, say) after its file's
// DOM is gone and fail the run from nowhere: every test unmounts what it mounted.
enableAutoUnmount(afterEach)

// The kit's message and notification lists live outside any mounted component and take their
// container out of the body once their last item has left. Many tests empty the body between
// cases, which has taken the container out already: removing what is no longer a child is a no-op.
const removeChild = Node.prototype.removeChild
Node.prototype.removeChild = function (child) {
  return child?.parentNode === this ? removeChild.call(this, child) : child
}

// jsdom lays nothing out and has no SVG boxes; the kit's resize observer asks SVG icons for one.
if (!SVGElement.prototype.getBBox) SVGElement.prototype.getBBox = () => ({ x: 0, y: 0, width: 0, height: 0 })

// Messages still showing when a file ends would leave on timers after its DOM is gone: close
// them while the DOM is there and let their leave transitions run out.
afterAll(async () => {
  Message.clear()
  Notification.clear()
  await new Promise((resolve) => setTimeout(resolve, 100))
})
