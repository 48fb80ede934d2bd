// Rendering print records with a template: the template is made safe, the records escaped, and the
// designer library lays them out into papers (one panel per record, one paper per page).
import { loadHiprint, releaseTemplate } from './hiprint'
import { escapeData, printableTemplateData } from './printSafety'

/** The records as the template reads them: escaped, each with the template's option values. */
export function printRecords(template, records) {
  const optionData = template?.options?.data ?? {}
  return (records ?? []).map((record) => escapeData({ ...record, options: record.options ?? optionData }))
}

/**
 * A library template for a print template record; one per rendering or print job, released after.
 * A record whose geometry cannot be laid out is refused with an error.
 */
export async function createPrintTemplate(template) {
  const data = printableTemplateData(template?.data)
  const { hiprint } = await loadHiprint()
  return new hiprint.PrintTemplate({ template: data })
}

/** The first panel's paper: width and height in mm, landscape when wider than high. */
export function paperOf(template) {
  const panel = template?.data?.panels?.[0] ?? {}
  const width = Number(panel.width) || 210
  const height = Number(panel.height) || 297
  return { width, height, orientation: width > height ? 'landscape' : 'portrait', leftOffset: panel.leftOffset, topOffset: panel.topOffset }
}

/** The rendered HTML element (class hiprint-printTemplate) of the records. */
export async function renderHtml(template, records, options = {}) {
  const printTemplate = await createPrintTemplate(template)
  try {
    return printTemplate.getHtml(printRecords(template, records), options)[0]
  } finally {
    releaseTemplate(printTemplate)
  }
}

export { releaseTemplate }
