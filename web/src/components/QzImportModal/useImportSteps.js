// The import chain as status lines: each step shows while it runs, then its outcome.
import { reactive, ref } from 'vue'
import { sleep } from '@/utils/common'
import { isTooLarge, readExcel, SIZE_MESSAGE } from '@/utils/excel/readExcel'
import { mapRows, validateRows } from '@/utils/excel/importRows'

export const DEFAULT_EXTS = ['.xlsx', '.xls', '.csv']
const STEP_PAUSE_MS = 100

export function useImportSteps() {
  const lines = ref([])

  /** Runs one step; its result may set the line's own text. A failure marks the line and stops the chain. */
  async function runStep(title, run, pause = 0) {
    const line = reactive({ status: 'info', message: title || '正在执行', loading: true, content: '' })
    lines.value.push(line)
    try {
      const outcome = await run()
      if (pause) await sleep(pause)
      if (outcome?.content) line.content = outcome.content
      line.status = 'success'
      line.message += ', 完成'
      return outcome
    } catch (error) {
      line.status = 'error'
      line.message = error?.message || String(error)
      line.content = ''
      throw error
    } finally {
      line.loading = false
    }
  }

  /** The whole chain for one file; the file itself never leaves the page. */
  async function importFile(file, options, onUploadData) {
    const exts = options.fileExts ?? DEFAULT_EXTS
    lines.value = []
    try {
      await runStep('文件前置校验', () => {
        const name = String(file?.name ?? '').toLowerCase()
        if (!exts.some((ext) => name.endsWith(ext.toLowerCase()))) throw new Error(`请上传正确文件，支持 ${exts.join(', ')} 格式`)
        if (isTooLarge(file.size)) throw new Error(SIZE_MESSAGE)
      })
      const { data } = await runStep('读取文件数据', async () => {
        const read = await readExcel(file, { skipRow: 1, limit: 1000 })
        return { ...read, content: `读取文件数据完成，共（${read.data.length}）条数据` }
      })
      const rows = await runStep(
        '执行数据校验',
        async () => {
          if (!data.length) throw new Error('执行数据校验失败，未读取到数据')
          const faults = await validateRows(data, options.descriptor, { goodsRows: options.goodsRows })
          if (faults.length) throw new Error(faults.join('\n'))
          return mapRows(data, options.descriptor)
        },
        STEP_PAUSE_MS,
      )
      await runStep('执行数据导入', () => onUploadData(rows), STEP_PAUSE_MS)
      return true
    } catch {
      return false
    }
  }

  const reset = () => (lines.value = [])

  return { lines, runStep, importFile, reset }
}
