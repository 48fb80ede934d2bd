// The loaders of every view file below views/ (each a lazy chunk), keyed by that path. A chunk of
// its own: the sign-in page, which is part of the entry, never needs it.
const viewModules = import.meta.glob(['../views/**/*.vue', '!../views/login/**'])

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
