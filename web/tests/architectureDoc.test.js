// ARCHITECTURE.md keeps to the code: every file or folder it names in backticks exists (paths are
// read from the repository's root, cloud/src/ or web/src/), and so does every hook and component.
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'

// Vitest runs in web/.
const ROOT = join(process.cwd(), '..')
const BASES = ['', 'cloud/src', 'web/src']
const names = [...readFileSync(join(ROOT, 'ARCHITECTURE.md'), 'utf8').matchAll(/`([^`]+)`/g)].map((m) => m[1])

// A path is a name with a slash or a file ending and nothing a sentence or a pattern holds.
const isPath = (name) => /^[\w./-]+$/.test(name) && (name.includes('/') || /\.\w+$/.test(name)) && !name.startsWith('/')

describe('ARCHITECTURE.md', () => {
  it('names only files and folders that exist', () => {
    const missing = names.filter(isPath).filter((path) => !BASES.some((base) => existsSync(join(ROOT, base, path))))
    expect(missing).toEqual([])
    expect(names.filter(isPath).length).toBeGreaterThan(30)
  })

  it('names only hooks and components that exist', () => {
    const hooks = names.filter((name) => /^use[A-Z]\w+$/.test(name))
    const components = names.filter((name) => /^(Gi|Qz)?[A-Z][a-zA-Z]+$/.test(name) && !name.endsWith('.vue'))
    expect(hooks.filter((hook) => !existsSync(join(ROOT, 'web/src/hooks', `${hook}.js`)))).toEqual([])
    expect(components.filter((component) => !existsSync(join(ROOT, 'web/src/components', component)))).toEqual([])
    expect(hooks.length + components.length).toBeGreaterThan(5)
  })
})
