// One page-wide progress bar at the top, without spinner. Its library loads with the first call
// that shows it, so the sign-in screen paints without it; a call that ends before the library is
// in shows no bar.
let bar = null
let running = false
let loading = null

function loadBar() {
  loading ??= Promise.all([import('nprogress'), import('nprogress/nprogress.css')])
    .then(([{ default: NProgress }]) => {
      NProgress.configure({ showSpinner: false })
      bar = NProgress
      if (running) bar.start()
    })
    .catch(() => (loading = null))
}

export const progress = {
  start() {
    running = true
    if (bar) bar.start()
    else loadBar()
  },
  done() {
    running = false
    bar?.done()
  },
}
