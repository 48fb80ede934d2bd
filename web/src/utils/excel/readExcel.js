// Reads an imported spreadsheet in a worker, with a size limit and a time limit, and rebuilds
// its rows as plain objects in the page. Nothing the library made crosses except texts and numbers.
import { createExcelWorker } from './excelWorker'

export const MAX_FILE_BYTES = 1024 * 1024
export const READ_TIMEOUT_MS = 20000
export const SIZE_MESSAGE = '上传文件大小不能超过1MB!'

// A column named like a member every object inherits (__proto__, constructor, toString …)
// would reach the prototype machinery or shadow a method; such columns are dropped.
const isUnsafeKey = (text) => text in Object.prototype || text === 'prototype'

export const isTooLarge = (size) => !(size / 1024 / 1024 < 1)

function plainCell(value) {
  if (typeof value === 'string') return value
  if (typeof value === 'number') return Number.isFinite(value) ? value : ''
  if (typeof value === 'boolean') return value
  return ''
}

function headerKeys(headerRow) {
  const seen = new Map()
  return (Array.isArray(headerRow) ? headerRow : []).map((cell) => {
    const text = typeof cell === 'string' || typeof cell === 'number' ? String(cell) : ''
    if (!text || isUnsafeKey(text)) return null
    const count = seen.get(text) ?? 0
    seen.set(text, count + 1)
    return count ? `${text}_${count}` : text
  })
}

/** Plain row objects from the worker's arrays; empty cells are "". */
export function rowsFromTable(table) {
  const [headerRow, ...rows] = Array.isArray(table) ? table : []
  const keys = headerKeys(headerRow)
  return rows
    .filter(Array.isArray)
    .map((cells) => {
      const row = {}
      keys.forEach((key, index) => {
        if (key !== null) row[key] = index < cells.length ? plainCell(cells[index]) : ''
      })
      return row
    })
}

function parseInWorker(buffer, skipRow, timeoutMs) {
  return new Promise((resolve, reject) => {
    const worker = createExcelWorker()
    const finish = (settle, value) => {
      clearTimeout(timer)
      worker.terminate()
      settle(value)
    }
    const timer = setTimeout(() => finish(reject, new Error('读取文件超时，请检查文件')), timeoutMs)
    worker.onmessage = ({ data }) => {
      if (data?.ok) finish(resolve, data)
      else finish(reject, new Error(`读取文件失败：${typeof data?.message === 'string' ? data.message : ''}`))
    }
    worker.onerror = () => finish(reject, new Error('读取文件失败'))
    worker.postMessage({ buffer, skipRow }, [buffer])
  })
}

/** Resolves to `{ headers, data }` of the file's first sheet; refuses files of 1 MB and more. */
export async function readExcel(file, { skipRow = 1, limit = 1000, timeoutMs = READ_TIMEOUT_MS } = {}) {
  if (isTooLarge(file?.size ?? 0)) throw new Error(SIZE_MESSAGE)
  const buffer = await file.arrayBuffer()
  if (isTooLarge(buffer.byteLength)) throw new Error(SIZE_MESSAGE)
  const answer = await parseInWorker(buffer, skipRow, timeoutMs)
  const headers = (Array.isArray(answer.headers) ? answer.headers : []).map((cell) => (typeof cell === 'string' ? cell : ' '))
  const data = rowsFromTable(answer.table)
  if (data.length > limit) throw new Error(`数据量超出限制（≤${limit}）, 请检查文件`)
  return { headers, data }
}
