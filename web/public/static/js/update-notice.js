/* Classic script loaded before the application: when a lazily loaded chunk of an older
   build can no longer be fetched (the page was updated underneath), reload once so the
   new host page and its chunks are used instead of leaving a blank view. */
;(function () {
  var KEY = 'vendalo_chunk_reload'
  window.addEventListener('vite:preloadError', function (event) {
    if (sessionStorage.getItem(KEY)) return
    sessionStorage.setItem(KEY, '1')
    event.preventDefault()
    location.reload()
  })
  window.addEventListener('load', function () {
    setTimeout(function () {
      sessionStorage.removeItem(KEY)
    }, 10000)
  })
})()
