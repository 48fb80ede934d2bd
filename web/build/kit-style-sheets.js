// The component kit's first-screen style sheet (src/kit/first-screen.css) as a file of its own:
// the build takes it as a style entry and points the host page's link to it, where index.html
// places that link. The page itself asks for it while developing.
const FIRST_SCREEN_SHEET = 'src/kit/first-screen.css'

export function kitStyleSheets() {
  return {
    name: 'vendalo:kit-style-sheets',
    apply: 'build',
    config: () => ({
      build: { rolldownOptions: { input: { index: 'index.html', 'kit-first-screen': FIRST_SCREEN_SHEET } } },
    }),
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle }) {
        const sheet = Object.values(bundle).find(
          (file) => file.type === 'asset' && file.originalFileNames?.some((name) => name.endsWith(FIRST_SCREEN_SHEET)),
        )
        const link = `href="/${FIRST_SCREEN_SHEET}"`
        if (!sheet || !html.includes(link)) throw new Error(`index.html must link /${FIRST_SCREEN_SHEET}, and the build must emit it`)
        return html.replace(link, `href="./${sheet.fileName}"`)
      },
    },
  }
}
