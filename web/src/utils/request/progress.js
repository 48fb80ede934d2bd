// One page-wide progress bar at the top, without spinner.
import NProgress from 'nprogress'
import 'nprogress/nprogress.css'

NProgress.configure({ showSpinner: false })

export const progress = {
  start: () => NProgress.start(),
  done: () => NProgress.done(),
}
