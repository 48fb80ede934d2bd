// Shows why an action failed unless the request layer has shown the back end's message already.
import { Message } from '@arco-design/web-vue'

export function reportFailure(error, fallback) {
  if (error?.answer || error?.response || error?.isAxiosError) return
  Message.error(error?.message || fallback)
}
