// Page images of a rendering and the PDF made of them. The rendering holds one panel
// (.hiprint-printPanel) per document and one paper (.hiprint-printPaper) per page; each paper is
// captured at twice its size, one after another.
import { snapdom } from '@zumer/snapdom'
import { jsPDF } from 'jspdf'

const SCALE = 2
const JPEG_QUALITY = 0.75

const CAPTURE_OPTIONS = {
  scale: SCALE,
  dpr: 1,
  backgroundColor: '#ffffff',
  outerTransforms: false,
  outerShadows: false,
  // A function, not a selector: the capture library keeps every element it captured with a
  // selector rule (to serve a repeat from memory), so a page of exports would keep them all.
  exclude: [(element) => element.classList?.contains('main-view')],
  excludeMode: 'remove',
}

export const panelsOf = (root) => [...(root?.querySelectorAll('.hiprint-printPanel') ?? [])]
export const papersOf = (panel) => [...(panel?.querySelectorAll('.hiprint-printPaper') ?? [])]

function encode(canvas, kind) {
  if (kind === 'canvas') return canvas
  const url = kind === 'jpg' ? canvas.toDataURL('image/jpeg', JPEG_QUALITY) : canvas.toDataURL('image/png')
  // The pixels are not needed once encoded; a zero-sized canvas gives its memory back at once.
  canvas.width = 0
  canvas.height = 0
  return url
}

/** One element as an image: "jpg" or "png" data URL, or a canvas. */
export async function captureElement(element, kind = 'png') {
  const canvas = await snapdom.toCanvas(element, CAPTURE_OPTIONS)
  return encode(canvas, kind)
}

/** For each panel in order, the images of its papers. */
export async function getPageImages(root, kind = 'png') {
  const pages = []
  for (const panel of panelsOf(root)) {
    const images = []
    for (const paper of papersOf(panel)) images.push(await captureElement(paper, kind))
    pages.push(images)
  }
  return pages
}

/**
 * A compressed PDF whose every page is one image of exactly the paper's size. The orientation
 * follows the paper itself (wider than high is landscape), so no paper is cut.
 */
export function createPdf(images, { width, height, unit = 'mm' } = {}) {
  try {
    const orientation = width > height ? 'landscape' : 'portrait'
    const pdf = new jsPDF({ orientation, unit, format: [width, height], compress: true })
    images.forEach((image, index) => {
      if (index) pdf.addPage([width, height], orientation)
      pdf.addImage(image, 'JPEG', 0, 0, width, height, undefined, 'FAST')
    })
    return pdf
  } catch {
    throw new Error('createPdf fail')
  }
}
