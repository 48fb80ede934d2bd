// Repeats an asynchronous step every `interval` ms while it answers true.
// `stop` ends it at the next tick; a new `start` abandons any earlier run.
import { onBeforeUnmount } from 'vue'

export function usePolling(step, interval = 1500) {
  let run = 0
  let timer = null

  async function tick(current) {
    if (current !== run) return
    let again = false
    try {
      again = await step()
    } catch {
      again = false
    }
    if (again && current === run) timer = setTimeout(() => tick(current), interval)
  }

  function stop() {
    run += 1
    clearTimeout(timer)
  }

  function start() {
    stop()
    tick(run)
  }

  onBeforeUnmount(stop)
  return { start, stop }
}
