// What the list pages of the four trade-document kinds show differently: the columns, the new
// button's rule and the export dialog. Money in fen, shown as yuan.

const SETTLE_TITLES = {
  sales: ['收款状态', '收款金额'],
  'sales-refund': ['退款状态', '退款金额'],
  purchase: ['付款状态', '付款金额'],
  'purchase-refund': ['退款状态', '退款金额'],
}

const PARTY_TITLES = { sales: '客户名称', 'sales-refund': '客户名称', purchase: '供应商', 'purchase-refund': '供应商名称' }

/**
 * The columns of a list (the kit's column chooser shows `hide` ones unticked at first). The list
 * fixes the last one, 状态, beside 操作 (ACTION_WIDTH), so that both are in sight at 1280×800
 * before the table is scrolled sideways.
 */
export function listColumns(type) {
  const [settleState, settleMoney] = SETTLE_TITLES[type]
  const customers = type.startsWith('sales')
  return [
    { title: '业务单号', dataIndex: 'orders_no', slotName: 'ordersNo', width: 150 },
    { title: '订单日期', dataIndex: 'orders_date', slotName: 'ordersDate', width: 170 },
    { title: PARTY_TITLES[type], dataIndex: 'party_name', slotName: 'party', width: 160 },
    { title: '商品件数', dataIndex: 'goods_total_count', slotName: 'count', width: 90 },
    { title: '订单金额', dataIndex: 'orders_total_money', slotName: 'money', width: 130 },
    { title: settleState, dataIndex: 'settle_state', slotName: 'settleState', width: 100 },
    { title: settleMoney, dataIndex: 'settle_money', slotName: 'money', width: 130 },
    { title: '制单人', dataIndex: 'create_uname', width: 100 },
    customers && { title: '业务员', dataIndex: 'create_mname', width: 100, hide: true },
    { title: '备注', dataIndex: 'remark', slotName: 'remark', ellipsis: true, tooltip: true },
    { title: '状态', dataIndex: 'state', slotName: 'state', width: 100 },
  ].filter(Boolean)
}

export const ACTION_WIDTH = 140

/**
 * The export dialog of a list: purchases ask plainly; sales also offer costs and profits, to
 * creators and administrators only (the back end refuses them to others).
 */
export function exportDialog(type, admin) {
  const detail = { value: 'hasDetail', desc: '（注：可能耗时较长）' }
  if (type === 'sales') {
    return {
      title: '导出数据',
      content: '即将导出单据数据，如需导出明细数据，请勾选下方复选框。',
      options: [
        { ...detail, label: '需要导出订单商品明细' },
        { value: 'hasCostProfit', label: '需要导出订单成本/利润', desc: '（注：仅管理员可以导出）', disabled: !admin },
      ],
    }
  }
  if (type === 'sales-refund') return { title: '数据导出', options: [{ ...detail, label: '需要导出订单商品明细' }] }
  return { title: '导出数据', content: '即将导出订单数据，请确认是否继续？', options: [{ ...detail, label: '需要导出商品明细' }] }
}
