// Messages and dialogs read from their calls instead of rendered: a rendered one's leave transition
// can outlive the test's DOM and fail the run from nowhere. Returns what the last warning dialog asked.
import { vi } from 'vitest'
import { Message, Modal } from '@arco-design/web-vue'

export function quietFeedback() {
  const asked = { options: null }
  for (const kind of ['success', 'error', 'info', 'warning']) vi.spyOn(Message, kind).mockImplementation(() => {})
  vi.spyOn(Modal, 'warning').mockImplementation((options) => {
    asked.options = options
  })
  return asked
}
