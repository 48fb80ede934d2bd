import { describe, expect, it } from 'vitest'
import { createPdf } from './capture'

// A 2×1 white JPEG.
const JPEG =
  'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/wAALCAABAAIBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AVN//2Q=='

describe('createPdf', () => {
  // A4(横版) carries no orientation of its own: the paper's shape decides, so no page is cut.
  it.each([
    ['A4', 210, 297],
    ['A4(横版)', 297, 210],
    ['241x140mm', 241, 140],
  ])('%s gives every page exactly the paper', (_, width, height) => {
    const pdf = createPdf([JPEG, JPEG], { width, height })
    expect(pdf.getNumberOfPages()).toBe(2)
    for (const page of [1, 2]) {
      pdf.setPage(page)
      expect([pdf.internal.pageSize.getWidth(), pdf.internal.pageSize.getHeight()].map(Math.round)).toEqual([width, height])
    }
  })

})
