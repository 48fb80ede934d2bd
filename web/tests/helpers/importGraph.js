// The static import graph of the page's own modules, for tests that guard its shape.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs'
import { dirname, join, relative, resolve } from 'node:path'

const SRC = resolve(__dirname, '../../src')
const IMPORT = /^\s*import\s+(?:[^'"]*?\s+from\s+)?['"]([^'"]+)['"]/gm
const CANDIDATES = ['', '.js', '.vue', '/index.js']

function sourceFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return sourceFiles(path)
    return /\.(js|vue)$/.test(name) && !/\.test\.js$/.test(name) ? [path] : []
  })
}

function resolveImport(from, spec) {
  let base
  if (spec.startsWith('@/')) base = join(SRC, spec.slice(2))
  else if (spec.startsWith('.')) base = resolve(dirname(from), spec)
  else return null
  const found = CANDIDATES.map((end) => base + end).find((path) => existsSync(path) && statSync(path).isFile())
  return found ?? null
}

/** Module (relative to src/) → the modules it imports. */
export function importGraph() {
  const graph = new Map()
  for (const file of sourceFiles(SRC)) {
    const text = readFileSync(file, 'utf8')
    const targets = [...text.matchAll(IMPORT)].map((match) => resolveImport(file, match[1])).filter(Boolean)
    graph.set(relative(SRC, file), targets.map((target) => relative(SRC, target)))
  }
  return graph
}

/** Whether `to` can be reached from `from` by following imports. */
export function reaches(graph, from, to, seen = new Set()) {
  if (seen.has(from)) return false
  seen.add(from)
  return (graph.get(from) ?? []).some((next) => next === to || reaches(graph, next, to, seen))
}
