// Does a Node.js version satisfy the `engines.node` range of every package in a lock file?
//   node scripts/node-engines.mjs <package-lock.json> [version]   (version defaults to this node's)
// Exits 0 when it does; otherwise prints the unmet ranges and exits 1. Runs before `npm ci`, so
// it cannot use the semver package: it reads the range forms npm packages use (||, spaces,
// hyphens, comparators, ^, ~, x-ranges).
import { readFileSync } from 'node:fs'

function parse(text) {
  const m = /^v?(\d+|[xX*])?(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?(?:[-+].*)?$/.exec(text.trim())
  if (!m) throw new Error(`not a version: ${text}`)
  const part = (p) => (p === undefined || /[xX*]/.test(p) ? null : Number(p))
  return [part(m[1]), part(m[2]), part(m[3])]
}

function compare(a, b) {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] - b[i]
  return 0
}

const filled = (v) => v.map((n) => n ?? 0)

// The half-open interval [low, high) a partial version stands for: "20" = [20.0.0, 21.0.0).
function span(v) {
  const known = v.findIndex((n) => n === null)
  const low = filled(v)
  if (known === -1) return [low, [low[0], low[1], low[2] + 1]]
  if (known === 0) return [[0, 0, 0], null]
  const high = [...low]
  high[known - 1] += 1
  for (let i = known; i < 3; i++) high[i] = 0
  return [low, high]
}

// One comparator → a test of a full version.
function comparator(text) {
  const m = /^(\^|~|>=|<=|>|<|=)?\s*(.*)$/.exec(text)
  const [op, v] = [m[1] ?? '', parse(m[2] || '*')]
  const [low, high] = span(v)
  const below = (x) => high === null || compare(x, high) < 0
  switch (op) {
    case '>=':
      return (x) => compare(x, low) >= 0
    case '>':
      return (x) => high !== null && compare(x, high) >= 0
    case '<':
      return (x) => compare(x, low) < 0
    case '<=':
      return below
    case '^': {
      const first = low.findIndex((n, i) => n !== 0 || i === 2 || v[i + 1] === null)
      const top = [...low]
      top[first] += 1
      for (let i = first + 1; i < 3; i++) top[i] = 0
      return (x) => compare(x, low) >= 0 && compare(x, top) < 0
    }
    case '~': {
      const top = v[1] === null ? [low[0] + 1, 0, 0] : [low[0], low[1] + 1, 0]
      return (x) => compare(x, low) >= 0 && compare(x, top) < 0
    }
    default:
      return (x) => compare(x, low) >= 0 && below(x)
  }
}

export function satisfies(version, range) {
  const x = filled(parse(version))
  return range.split('||').some((alternative) => {
    const text = alternative.trim().replace(/(\^|~|>=|<=|>|<|=)\s+/g, '$1')
    const hyphen = /^(\S+)\s+-\s+(\S+)$/.exec(text)
    const tests = hyphen
      ? [comparator(`>=${hyphen[1]}`), comparator(`<=${hyphen[2]}`)]
      : text.split(/\s+/).filter(Boolean).map(comparator)
    return tests.every((test) => test(x))
  })
}

export function unmetRanges(lock, version) {
  const ranges = new Set()
  for (const entry of Object.values(lock.packages ?? {})) {
    const range = entry.engines?.node
    if (typeof range === 'string' && !satisfies(version, range)) ranges.add(range)
  }
  return [...ranges]
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const [lockFile, version = process.version] = process.argv.slice(2)
  const unmet = unmetRanges(JSON.parse(readFileSync(lockFile, 'utf8')), version)
  if (unmet.length) {
    console.log(`Node.js ${version} does not satisfy: ${unmet.join(', ')}`)
    process.exit(1)
  }
}
