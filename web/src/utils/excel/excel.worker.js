// The spreadsheet import worker: parses one file and answers plain arrays, or an error text.
import { parseFirstSheet } from './parseSheet.js'

self.onmessage = ({ data }) => {
  try {
    self.postMessage({ ok: true, ...parseFirstSheet(new Uint8Array(data.buffer), data.skipRow) })
  } catch (error) {
    self.postMessage({ ok: false, message: String(error?.message ?? error) })
  }
}
