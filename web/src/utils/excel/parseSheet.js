// Reads the first sheet of a spreadsheet file. Runs inside the import worker only: the library
// has known faults with crafted files, so it never parses in the page's own realm.
import { read, utils } from 'xlsx'

/**
 * `headers`: the formatted cells of the sheet's second row (" " for an empty cell);
 * `table`: the rows from `skipRow` on as arrays of cell values, the first being the header row.
 */
export function parseFirstSheet(buffer, skipRow) {
  const book = read(buffer, { type: 'array' })
  const sheet = book.Sheets[book.SheetNames[0]]
  if (!sheet?.['!ref']) return { headers: [], table: [] }
  const range = utils.decode_range(sheet['!ref'])
  const headers = []
  for (let c = range.s.c; c <= range.e.c; c++) {
    const cell = sheet[utils.encode_cell({ r: range.s.r + 1, c })]
    headers.push(cell ? utils.format_cell(cell) : ' ')
  }
  // Arrays, not objects keyed by cell text: no key from the file is ever set on an object here.
  const table = utils.sheet_to_json(sheet, { header: 1, range: skipRow, defval: '', blankrows: false })
  return { headers, table }
}
