import ParentView from './ParentView.vue'

// Every view file is a lazy chunk; route records name them by their path below views/.
// The sign-in page is not: it is part of the entry (see routes.js).
const viewModules = import.meta.glob(['../views/**/*.vue', '!../views/login/**'])

export const Layout = () => import('@/layout/index.vue')
const MissingView = () => import('./MissingView.vue')

export { ParentView, MissingView }

function viewKeyOf(file) {
  const start = file.indexOf('views/') + 'views/'.length
  return file.slice(start, -'.vue'.length)
}

/** Loader of the view named by `key`; the last matching file wins. */
export function findView(key) {
  let loader = null
  for (const [file, load] of Object.entries(viewModules)) {
    if (viewKeyOf(file) === key) loader = load
  }
  return loader
}

/**
 * Loader for a view key. A view that is not built yet gets a placeholder showing
 * the route's title, so the menu never opens a blank page.
 */
export function lazyView(key) {
  return findView(key) ?? MissingView
}

/** Resolves a route record's `component` text. */
export function resolveComponent(component) {
  if (!component) return undefined
  if (component === 'Layout') return Layout
  if (component === 'ParentView') return ParentView
  return lazyView(component)
}
