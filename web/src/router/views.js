import ParentView from './ParentView.vue'

// Route records name their views by their path below views/. The table of those files' loaders
// is fetched with the first of them: the sign-in page is part of the entry (see routes.js) and
// does not carry it.
const viewTable = () => import('./view-table')

export const Layout = () => import('@/layout/index.vue')
export const MissingView = () => import('./MissingView.vue')

export { ParentView }

/**
 * Loader for a view key. A view that is not built yet gets a placeholder showing
 * the route's title, so the menu never opens a blank page.
 */
export function lazyView(key) {
  return () => viewTable().then(({ findView }) => (findView(key) ?? MissingView)())
}

/** Resolves a route record's `component` text. */
export function resolveComponent(component) {
  if (!component) return undefined
  if (component === 'Layout') return Layout
  if (component === 'ParentView') return ParentView
  return lazyView(component)
}
