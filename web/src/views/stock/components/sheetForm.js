// The forms of transfers and stock-takings without their pages: blank forms, rules, what a
// stored document loads into the form and what a save sends.
import { headerFromFen, headerToFen, sheetLinesFromFen, sheetLinesToSave } from '@/utils/orders/sheetLines'

export function blankTransfer(memberName = '') {
  return {
    out_warehouse_id: '',
    out_warehouse_name: '',
    into_warehouse_id: '',
    into_warehouse_name: '',
    orders_date: Date.now(),
    create_uname: memberName,
    orders_goods_count: 0,
    orders_total_money: 0,
    remark: '',
  }
}

export function blankInvetak(memberName = '') {
  return {
    warehouse_id: '',
    warehouse_name: '',
    orders_date: Date.now(),
    create_uname: memberName,
    overage_money: 0,
    shortage_money: 0,
    overage_count: 0,
    shortage_count: 0,
    remark: '',
  }
}

export function transferRules(form) {
  return {
    orders_date: [{ required: true, message: '请选择业务日期' }],
    out_warehouse_id: [{ required: true, message: '请选择调出仓库' }],
    into_warehouse_id: [
      { required: true, message: '请选择调入仓库' },
      {
        validator: (value, callback) => callback(value && value === form.out_warehouse_id ? '调入仓库不能与调出仓库相同' : undefined),
      },
    ],
  }
}

export const invetakRules = {
  warehouse_id: [{ required: true, message: '请选择盘点仓库' }],
  orders_date: [{ required: true, message: '请选择业务日期' }],
}

export const blankSheet = (kind, memberName) => (kind === 'transfer' ? blankTransfer : blankInvetak)(memberName)

export const sheetRules = (kind, form) => (kind === 'transfer' ? transferRules(form) : invetakRules)

/** The warehouse whose stock the line pickers show: where a transfer takes goods from, or the one counted. */
export const stockWarehouseOf = (kind, form) =>
  kind === 'transfer' ? { _id: form.out_warehouse_id, name: form.out_warehouse_name } : { _id: form.warehouse_id, name: form.warehouse_name }

// Fields the server owns; an edit never sends them back.
const SERVER_KEYS = ['_id', 'orders_no', 'state', 'create_uid', 'approved_name', 'approve_time', 'create_time', 'stock_orders_ids', 'orders_type']

/** A stored document → { header (yuan), lines (yuan) } for the form and its table. */
export function sheetFromRecord(kind, record) {
  const { orders_goods: lines = [], ...rest } = record ?? {}
  const header = headerFromFen(rest, kind)
  for (const key of SERVER_KEYS) delete header[key]
  return { header, lines: sheetLinesFromFen(lines) }
}

/** The form and the table's lines → the document a save sends (money in fen). */
export function sheetPayload(kind, form, lines) {
  const header = headerToFen(form, kind)
  for (const key of SERVER_KEYS) delete header[key]
  return { ...header, orders_goods: sheetLinesToSave(lines, kind) }
}

/** Copies the table's totals into the header (yuan). */
export function applySheetTotals(kind, form, totals) {
  if (kind === 'transfer') {
    form.orders_total_money = totals.totalMoney
    form.orders_goods_count = totals.totalCount
  } else {
    form.overage_money = totals.overageMoney
    form.shortage_money = totals.shortageMoney
    form.overage_count = totals.overageCount
    form.shortage_count = totals.shortageCount
  }
  return form
}
