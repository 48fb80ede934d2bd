// Bench page: the template designer's canvas (DesignView, as the designer dialog holds it) opening
// a template of three pages, each the built-in A4 paper with its header, goods table and footer.
// The runner times one opening: from `show` until the papers are drawn and the next frame is painted.
import { createApp, h, ref } from 'vue'
import DesignView from '@/components/QzHiPrintDesign/DesignView.vue'
import { getTemplate } from '@/utils/print/templates'

const [panel] = getTemplate('a4', 'sales').data.panels
const template = { panels: [0, 1, 2].map((index) => ({ ...structuredClone(panel), index, name: `第${index + 1}页` })) }

const view = ref()
createApp({ render: () => h(DesignView, { ref: view }) }).mount('#app')

const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))

async function open() {
  view.value.clear()
  await frame()
  const start = performance.now()
  const designer = await view.value.show(template)
  await frame()
  const ms = performance.now() - start
  return { ms, pages: designer.printPanels.length, elements: document.querySelectorAll('.hiprint-printElement').length }
}

window.bench = { open }
