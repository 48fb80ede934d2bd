// The import templates the pages offer: the sheet each is read from, as a clerk sees it when the
// file is opened.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import xlsx from 'xlsx'

// Vitest runs in web/.
const read = (name) => xlsx.read(readFileSync(join(process.cwd(), 'public/static/excel', name)))

describe('import templates', () => {
  it.each([
    ['goods-template.xlsx', '商品导入'],
    ['orders-goods-template.xlsx', '商品导入'],
    ['store-template.xlsx', '客户导入'],
    ['goods-mutil-template.xlsx', '客户导入'],
  ])('%s holds the sheet %s', (name, sheet) => expect(read(name).SheetNames).toEqual([sheet]))
})
