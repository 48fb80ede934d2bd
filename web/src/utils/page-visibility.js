// Marks the document root with data-page-hidden while the page is hidden (window minimised or
// covered), so style rules can pause every animation. Returns a function that stops watching.
export function trackPageVisibility(doc = document) {
  const apply = () => doc.documentElement.toggleAttribute('data-page-hidden', doc.visibilityState === 'hidden')
  apply()
  doc.addEventListener('visibilitychange', apply)
  return () => {
    doc.removeEventListener('visibilitychange', apply)
    doc.documentElement.removeAttribute('data-page-hidden')
  }
}
