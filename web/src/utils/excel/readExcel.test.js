import { afterEach, describe, expect, it, vi } from 'vitest'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { utils, write } from 'xlsx'
import { NodeWorker } from '../../../tests/helpers/nodeWorker'

vi.mock('./excelWorker', () => ({ createExcelWorker: vi.fn() }))

import { createExcelWorker } from './excelWorker'
import { readExcel } from './readExcel'

const WORKER_URL = pathToFileURL(join(dirname(fileURLToPath(import.meta.url)), 'excel.worker.js'))
let workers = []

function useWorker(spec) {
  createExcelWorker.mockImplementation(() => {
    const worker = new NodeWorker(spec)
    workers.push(worker)
    return worker
  })
}

afterEach(async () => {
  workers.forEach((worker) => worker.terminate())
  await Promise.all(workers.map((worker) => worker.exited))
  workers = []
  vi.clearAllMocks()
})

/** An xlsx file of the template layout: notes in row 1, headers in row 2, data after. */
function sheetFile(rows, name = 'goods.xlsx') {
  const book = utils.book_new()
  utils.book_append_sheet(book, utils.aoa_to_sheet(rows), 'Sheet1')
  return new File([write(book, { type: 'array', bookType: 'xlsx' })], name)
}

const inheritedKeys = () => Object.getOwnPropertyNames(Object.prototype).sort()

// Worker threads start slowly on a busy machine.
describe('readExcel', { timeout: 30000 }, () => {
  it('reads the header row and the data rows in a worker; blank rows are skipped, empty cells are ""', async () => {
    useWorker({ url: WORKER_URL })
    const file = sheetFile([
      ['商品导入注意事项'],
      ['商品名称', '单位', '批发价', '备注'],
      ['可乐', '瓶', 2.5, ''],
      [],
      ['', '箱(=12瓶)', 30],
    ])
    const { headers, data } = await readExcel(file)
    expect(headers).toEqual(['商品名称', '单位', '批发价', '备注'])
    expect(data).toEqual([
      { 商品名称: '可乐', 单位: '瓶', 批发价: 2.5, 备注: '' },
      { 商品名称: '', 单位: '箱(=12瓶)', 批发价: 30, 备注: '' },
    ])
    expect(workers[0].terminated).toBe(true)
  })

  it('a crafted file with __proto__ and other inherited names as columns leaves the page objects alone', async () => {
    useWorker({ url: WORKER_URL })
    const before = inheritedKeys()
    const file = sheetFile([
      ['notes'],
      ['__proto__', '商品名称', 'constructor', 'toString', 'hasOwnProperty', 'prototype'],
      ['{"polluted":"yes"}', '可乐', '{"prototype":{"polluted":"yes"}}', 'x', 'y', 'z'],
    ])
    const { data } = await readExcel(file)
    expect(data).toEqual([{ 商品名称: '可乐' }])
    expect(Object.getPrototypeOf(data[0])).toBe(Object.prototype)
    expect(typeof data[0].toString).toBe('function')
    expect(inheritedKeys()).toEqual(before)
    expect({}.polluted).toBeUndefined()
  })

  it('a worker whose realm is polluted hands back only texts and numbers', async () => {
    useWorker({
      source: `
        Object.prototype.polluted = 'yes'
        self.onmessage = () => self.postMessage({
          ok: true,
          headers: ['名称', { toString: 1 }],
          table: [
            ['__proto__', '名称', '数量', 'constructor'],
            [{ polluted: 'yes' }, JSON.parse('{"__proto__": {"polluted": "yes"}}'), 3, 'x'],
            'not a row',
          ],
        })
      `,
    })
    const { headers, data } = await readExcel(sheetFile([['x']]))
    expect(headers).toEqual(['名称', ' '])
    expect(data).toEqual([{ 名称: '', 数量: 3 }])
    expect({}.polluted).toBeUndefined()
  })

  it('a parse that never ends is stopped at the time limit and its worker terminated', async () => {
    useWorker({ source: 'self.onmessage = () => { for (;;) {} }' })
    await expect(readExcel(sheetFile([['x']]), { timeoutMs: 300 })).rejects.toThrow('读取文件超时，请检查文件')
    expect(workers[0].terminated).toBe(true)
    await workers[0].exited
  })

  it.each([
    ['exactly 1 MB', new File([new Uint8Array(1048576)], 'big.xlsx'), '上传文件大小不能超过1MB!', false],
    ['a broken workbook', new File([new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3, 4, 5, 6])], 'a.xlsx'), '读取文件失败', true],
  ])('refuses a file that is %s', async (_, file, message, parsed) => {
    useWorker({ url: WORKER_URL })
    await expect(readExcel(file)).rejects.toThrow(message)
    expect(createExcelWorker.mock.calls.length > 0).toBe(parsed)
  })

  it('refuses more rows than the limit', async () => {
    useWorker({ url: WORKER_URL })
    const rows = Array.from({ length: 1001 }, (_, i) => [`商品${i}`])
    await expect(readExcel(sheetFile([['notes'], ['商品名称'], ...rows]))).rejects.toThrow('数据量超出限制（≤1000）, 请检查文件')
    const { data } = await readExcel(sheetFile([['notes'], ['商品名称'], ...rows.slice(1)]))
    expect(data).toHaveLength(1000)
  })
})
