import { describe, expect, it } from 'vitest'
import { cloudEndpoint } from './appConfig'

const shell = { protocol: 'app:', origin: 'app://localhost' }
const served = { protocol: 'http:', origin: 'http://10.0.0.5:5180' }

describe('cloudEndpoint', () => {
  it.each([
    ['the shell started on another port', shell, 'http://127.0.0.1:5190', {}, 'http://127.0.0.1:5190'],
    ['the started address over the build setting', shell, 'http://127.0.0.1:5190/', { VITE_CLOUD_URL: 'http://b:1' }, 'http://127.0.0.1:5190'],
    ['the build setting without a started address', shell, undefined, { VITE_CLOUD_URL: 'http://b:1/' }, 'http://b:1'],
    ['the default without either', shell, undefined, {}, 'http://127.0.0.1:5180'],
    ['the own origin of a page the back end serves', served, 'http://127.0.0.1:5190', {}, 'http://10.0.0.5:5180'],
  ])('%s', (_, page, chosen, env, expected) => {
    expect(cloudEndpoint(page, chosen, env)).toBe(expected)
  })
})
