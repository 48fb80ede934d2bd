// State of an order line table: the lines (always ending with one empty line), the status
// of the line evaluated last, the running totals and the debounced `change`.
import { onScopeDispose, reactive, ref, unref } from 'vue'
import {
  emptyLine,
  exchangeLines,
  getRowData,
  isEmptyLine,
  lineFromPicked,
  linesFromFen,
  linesToSave,
  recomputeLine,
  sumTotals,
} from '@/utils/orders'

const CHANGE_DELAY_MS = 100
let nextKey = 1

/**
 * `columns`: the shown theme columns (ref); `shown`: { rate, ori } (ref); `priceField` (ref);
 * `bizInfo` (ref or object); `onChange`: called 100 ms after the last recomputation.
 */
export function useOrdersLines({ columns, shown, priceField, bizInfo, onChange }) {
  const keyed = (line) => Object.assign(line, { __key: nextKey++ })
  const lines = ref([keyed(emptyLine())])
  const status = reactive({ rowIndex: -1, loading: false, error: false, message: '' })
  const totals = reactive(sumTotals([]))
  // The extra column the clerk edited last carries `inputChange` into the value functions.
  const changedField = ref('')
  let timer = null

  const evalColumns = () =>
    unref(columns).map((column) => (column.name === changedField.value ? { ...column, inputChange: true } : column))

  function ensureTrailing() {
    const list = lines.value
    if (!list.length || !isEmptyLine(list[list.length - 1])) list.push(keyed(emptyLine()))
  }

  function updateTotals() {
    Object.assign(totals, sumTotals(lines.value))
  }

  function scheduleChange() {
    clearTimeout(timer)
    timer = setTimeout(() => {
      timer = null
      updateTotals()
      onChange?.()
    }, CHANGE_DELAY_MS)
  }

  // Amounts, then the computed columns; an evaluation fault stays on the line.
  async function evaluate(line) {
    recomputeLine(line, unref(shown))
    const cols = evalColumns()
    if (!cols.some((column) => column.valueFunc)) return false
    try {
      await getRowData(line, cols)
      delete line.__error
    } catch (error) {
      line.__error = error?.message || '计算错误'
    }
    return true
  }

  async function recompute(lineOrIndex) {
    const line = typeof lineOrIndex === 'number' ? lines.value[lineOrIndex] : lineOrIndex
    if (!line) return
    const rowIndex = lines.value.indexOf(line)
    Object.assign(status, { rowIndex, loading: true, error: false, message: '' })
    const evaluated = await evaluate(line)
    if (status.rowIndex === lines.value.indexOf(line)) {
      Object.assign(status, { loading: false, error: evaluated && !!line.__error, message: line.__error ?? '' })
    }
    scheduleChange()
  }

  // Lines are evaluated before they enter the table, so a long order renders once.
  async function initData(list, fromFen = false) {
    const source = Array.isArray(list) ? list : []
    const next = (fromFen ? linesFromFen(source) : source.map((line) => ({ ...line }))).map(keyed)
    for (const line of next) if (!isEmptyLine(line)) await evaluate(line)
    lines.value = next
    ensureTrailing()
    Object.assign(status, { rowIndex: -1, loading: false, error: false, message: '' })
    clearTimeout(timer)
    updateTotals()
    onChange?.()
  }

  function addData(values, index = -1) {
    const list = lines.value
    let target
    if (index >= 0 && index < list.length - 1) target = list[index]
    else if (list.length && isEmptyLine(list[list.length - 1])) target = list[list.length - 1]
    else {
      list.push(keyed(emptyLine()))
      target = list[list.length - 1]
    }
    Object.assign(target, values)
    return target.goods_name ? recompute(target) : Promise.resolve()
  }

  const toLine = (picked, kind) =>
    lineFromPicked(picked, { kind, priceField: unref(priceField), shown: unref(shown), bizInfo: unref(bizInfo), columns: unref(columns) })

  /** Appends many lines at once (the first fills the trailing empty line), each evaluated first. */
  async function addLines(list) {
    const ready = []
    for (const values of list) {
      const line = { ...emptyLine(), ...values }
      if (line.goods_name) await evaluate(line)
      ready.push(line)
    }
    if (!ready.length) return
    const rows = lines.value
    const last = rows[rows.length - 1]
    if (last && isEmptyLine(last)) Object.assign(last, ready.shift())
    rows.push(...ready.map(keyed))
    ensureTrailing()
    scheduleChange()
  }

  /** Adds picked goods (`PickedGoodsLine`s) as lines of `kind` ("", "return", "exchange"). */
  async function addPicked(list, kind = '') {
    const built = (list ?? []).flatMap((picked) => {
      const line = toLine(picked, kind)
      return kind === 'exchange' ? exchangeLines(line) : [line]
    })
    await addLines(built)
  }

  /** Fills the line at `index` from a picked goods. */
  async function fillLine(index, picked) {
    const line = lines.value[index]
    if (!line) return
    Object.assign(line, toLine(picked, ''))
    ensureTrailing()
    await recompute(line)
  }

  function clearData() {
    lines.value = [keyed(emptyLine())]
    Object.assign(status, { rowIndex: -1, loading: false, error: false, message: '' })
    scheduleChange()
  }

  function insertAfter(index) {
    lines.value.splice(index + 1, 0, keyed(emptyLine()))
    scheduleChange()
  }

  function removeLine(index) {
    if (status.rowIndex === index) Object.assign(status, { rowIndex: -1, loading: false, error: false, message: '' })
    lines.value.splice(index, 1)
    if (!lines.value.length) lines.value.push(keyed(emptyLine()))
    scheduleChange()
  }

  // A drop below the trailing empty line must not leave that line in the middle.
  function setOrder(list) {
    const trailing = lines.value[lines.value.length - 1]
    const next = list.filter((line) => line !== trailing)
    lines.value = trailing && isEmptyLine(trailing) ? [...next, trailing] : next
    ensureTrailing()
    scheduleChange()
  }

  const getListData = () => lines.value.filter((line) => !isEmptyLine(line))
  const getResultData = () => linesToSave(lines.value)
  function getSummaryData() {
    updateTotals()
    return { ...totals }
  }

  onScopeDispose(() => clearTimeout(timer))

  return {
    lines,
    status,
    totals,
    changedField,
    ensureTrailing,
    scheduleChange,
    recompute,
    initData,
    addData,
    addPicked,
    addLines,
    fillLine,
    clearData,
    insertAfter,
    removeLine,
    setOrder,
    getListData,
    getResultData,
    getSummaryData,
  }
}
