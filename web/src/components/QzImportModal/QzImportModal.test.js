import '../../../tests/helpers/arcoDom'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import ArcoVue from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'
import { utils, write } from 'xlsx'
import { NodeWorker } from '../../../tests/helpers/nodeWorker'

vi.mock('@/utils/excel/excelWorker', () => ({ createExcelWorker: vi.fn() }))
vi.mock('@/utils/file', () => ({ downloadUrl: vi.fn(async () => {}) }))

import { createExcelWorker } from '@/utils/excel/excelWorker'
import { downloadUrl } from '@/utils/file'
import QzImportModal from './index.vue'

const WORKER_URL = pathToFileURL(join(dirname(fileURLToPath(import.meta.url)), '../../utils/excel/excel.worker.js'))
const workers = []
createExcelWorker.mockImplementation(() => {
  const worker = new NodeWorker({ url: WORKER_URL })
  workers.push(worker)
  return worker
})

const DESCRIPTOR = {
  商品名称: { name: 'name', type: 'any', goodsLevel: true },
  规格型号: { name: 'spec', type: 'any' },
  单位: { name: 'unit', type: 'any' },
  批发价: { name: 'price', required: true, type: 'number', message: '批发价必须是数字', goodsLevel: true },
}
const HEADERS = ['商品名称', '规格型号', '单位', '批发价']

function sheetFile(rows, name = 'goods.xlsx') {
  const book = utils.book_new()
  utils.book_append_sheet(book, utils.aoa_to_sheet([['notes'], HEADERS, ...rows]), 'Sheet1')
  return new File([write(book, { type: 'array', bookType: 'xlsx' })], name)
}

let wrapper
afterEach(async () => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  workers.splice(0).forEach((worker) => worker.terminate())
})

async function openWizard(onUploadData) {
  wrapper = mount(QzImportModal, { global: { plugins: [ArcoVue, ArcoVueIcon] }, attachTo: document.body })
  wrapper.vm.show({
    title: '导入商品',
    options: { descriptor: DESCRIPTOR, goodsRows: true, templateUrl: 'static/excel/goods-template.xlsx', templateName: '导入商品模板.xlsx' },
    onUploadData,
  })
  await flushPromises()
}

async function drop(file) {
  const input = document.querySelector('.arco-modal input[type=file]')
  Object.defineProperty(input, 'files', { value: [file], configurable: true })
  input.dispatchEvent(new Event('change'))
  // The chain ends at its first error or after its fourth step.
  await vi.waitFor(
    () => {
      const last = lines().at(-1)
      expect(last?.[0] === 'error' || (lines().length === 4 && last?.[0] === 'success')).toBe(true)
    },
    { timeout: 25000 },
  )
}

const lines = () =>
  [...document.querySelectorAll('.qz-import__line')].map((el) => [
    ['success', 'error', 'info'].find((type) => el.querySelector(`.arco-alert-${type}`)),
    el.querySelector('.qz-import__message').textContent,
  ])

// Worker threads start slowly on a busy machine.
describe('QzImportModal', { timeout: 30000 }, () => {
  it('a good goods sheet runs every step and hands the mapped rows to the page', async () => {
    const onUploadData = vi.fn(async () => true)
    await openWizard(onUploadData)
    await drop(sheetFile([['可乐', '', '瓶', 3], ['', '', '箱(=12瓶)', '']]))
    expect(lines()).toEqual([
      ['success', '文件前置校验, 完成'],
      ['success', '读取文件数据完成，共（2）条数据'],
      ['success', '执行数据校验, 完成'],
      ['success', '执行数据导入, 完成'],
    ])
    expect(onUploadData).toHaveBeenCalledWith([
      { name: '可乐', spec: '', unit: '瓶', price: 3 },
      { name: '', spec: '', unit: '箱(=12瓶)', price: '' },
    ])
  })

  it.each([
    ['a bad row is named and nothing reaches the page', sheetFile([['可乐', '', '瓶', 3], ['', '', '箱(=12瓶)', ''], ['', '', '箱(=12瓶)', '']]), '数据校验错误：第【5】行，规格型号【】+ 单位【箱】重复（第【4】行已存在）', 3],
    ['another kind of file', new File(['x'], 'goods.txt'), '请上传正确文件，支持 .xlsx, .xls, .csv 格式', 1],
    ['a sheet without rows', sheetFile([]), '执行数据校验失败，未读取到数据', 3],
  ])('%s', async (_, file, message, count) => {
    const onUploadData = vi.fn()
    await openWizard(onUploadData)
    await drop(file)
    expect(lines()).toHaveLength(count)
    expect(lines().at(-1)).toEqual(['error', message])
    expect(onUploadData).not.toHaveBeenCalled()
  })

  it('a failure of the page upload shows on the import line; the template link downloads the template', async () => {
    await openWizard(async () => Promise.reject(new Error('商品编号重复')))
    await drop(sheetFile([['可乐', '', '瓶', 3]]))
    expect(lines().at(-1)).toEqual(['error', '商品编号重复'])
    ;[...document.querySelectorAll('.arco-link')].find((el) => el.textContent.includes('点击下载Excel模板')).click()
    expect(downloadUrl).toHaveBeenCalledWith('static/excel/goods-template.xlsx', '导入商品模板.xlsx')
  })
})
