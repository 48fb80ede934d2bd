import { availableParallelism } from 'node:os'
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { kitStyleSheets } from './build/kit-style-sheets.js'
import { utilityScales } from './build/utility-scales.js'

const src = fileURLToPath(new URL('./src', import.meta.url))
const catalog = fileURLToPath(new URL('../catalog', import.meta.url))

// Output names follow the embedded-file layout the shell serves:
// static/js/<name>-<hash>.js, static/css/<name>-<hash>.css, other assets by extension.
export default defineConfig({
  base: './',
  // Template URLs such as "static/images/empty.png" name files of public/ relative to the
  // host page; they are never turned into module imports.
  plugins: [vue({ template: { transformAssetUrls: false } }), kitStyleSheets(), utilityScales()],
  resolve: {
    alias: { '@': src, '@catalog': catalog },
  },
  server: {
    fs: { allow: [src, catalog, fileURLToPath(new URL('.', import.meta.url))] },
  },
  // Module workers in development and in the build alike.
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    assetsDir: 'static',
    sourcemap: false,
    // The print designer library is one chunk of about 2.5 MB, loaded only to print.
    chunkSizeWarningLimit: 2600,
    rolldownOptions: {
      // The print designer library evaluates template formatters by design (templates are checked
      // before they reach it, see src/utils/print/printSafety.js); its warnings say nothing new.
      onwarn(warning, warn) {
        if (warning.code === 'EVAL' && /vue-plugin-hiprint/.test(warning.id ?? warning.message ?? '')) return
        warn(warning)
      },
      output: {
        // Libraries in chunks of their own, so the entry stays small and they cache across builds.
        // A group is one chunk, fetched and compiled whole when any of its libraries is needed:
        // only libraries the sign-in screen uses belong in one (lodash, decimal.js and ua-parser-js
        // go with the pages that import them).
        // The component kit has no group: the parts the first screen uses go with the entry, the
        // rest with the lazily loaded whole kit (src/kit).
        codeSplitting: {
          groups: [
            { name: 'vue', test: /node_modules[\\/](@vue|vue|vue-router|pinia|pinia-plugin-persistedstate)[\\/]/, priority: 20 },
            { name: 'utils', test: /node_modules[\\/](dayjs|mitt|axios|@vueuse)[\\/]/, priority: 10 },
          ],
        },
        entryFileNames: 'static/js/[name]-[hash:8].js',
        chunkFileNames: 'static/js/[name]-[hash:8].js',
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? info.name ?? ''
          const ext = name.split('.').pop().toLowerCase()
          const folder = { woff2: 'fonts', woff: 'fonts', ttf: 'fonts', jpeg: 'jpg' }[ext] ?? ext
          return `static/${folder}/[name]-[hash:8].[ext]`
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.js', 'tests/**/*.test.js'],
    setupFiles: ['tests/setup.js'],
    // Mounted pages with the whole component kit take seconds on a busy machine; the default 5 s made them flaky.
    testTimeout: 20000,
    // A worker per core: Vitest keeps one core for itself by default, which on a two-core machine
    // ran the files one at a time while its own thread sat nearly idle.
    maxWorkers: availableParallelism(),
    // Each file runs in a fresh VM context of a long-lived worker: a new process per file loaded
    // jsdom again each time, well over half of the suite's processor time. Errors thrown by Node's
    // own modules (fs, path …) come from another context there: check them by shape, not with
    // instanceof Error.
    pool: 'vmForks',
  },
})
