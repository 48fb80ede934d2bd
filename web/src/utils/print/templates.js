// The built-in papers and their templates, in the print designer library's template format
// (panel sizes in mm, element boxes in pt). Five papers print goods documents; two vouchers print
// receipts and payments. The template designer starts new company templates from these.
const PT_PER_MM = 72 / 25.4

export const GOODS_ORDERS_TYPES = ['sales', 'sales-refund', 'purchase', 'purchase-refund']

export const TEMPLATE_TYPES = [
  { value: '', name: '全 部' },
  { value: 'standard', name: '标 准' },
  { value: 'ticket', name: '小 票' },
  { value: 'tag', name: '标 签' },
  { value: 'paster', name: '面 单' },
  { value: 'other', name: '其 他' },
]

export const TEMPLATE_SIZE_TYPES = {
  standard: [
    { value: '', name: '全 部' },
    { value: 'a4', name: 'A4' },
    { value: 'd241x140mm', name: '241x140mm' },
    { value: 'd241x93mm', name: '241x93mm' },
    { value: 'd190x130mm', name: '190x130mm' },
  ],
  ticket: [
    { value: '', name: '全 部' },
    { value: 'x58mm', name: '58mm' },
    { value: 'x80mm', name: '80mm' },
    { value: 'x110mm', name: '110mm' },
  ],
}

/** The papers offered for new templates and in the preview's list of common templates. */
export const templates = Object.freeze([
  { _id: 'a4', name: 'A4(标准)', orders_type: GOODS_ORDERS_TYPES },
  { _id: 'd241x140mm', name: '241x140mm', orders_type: GOODS_ORDERS_TYPES },
  { _id: 'd241x93mm', name: '241x93mm', orders_type: GOODS_ORDERS_TYPES },
  { _id: 'd190x130mm', name: '190x130mm', orders_type: GOODS_ORDERS_TYPES },
  { _id: 'a4xl', name: 'A4(横版)', orders_type: GOODS_ORDERS_TYPES },
  { _id: 'receipt', name: '241x140mm', orders_type: ['receipt'] },
  { _id: 'payment', name: '241x140mm', orders_type: ['payment'] },
])

const TEXT = { title: '文本', type: 'text' }
const LINE = { title: '横线', type: 'hline' }
const RECT = { title: '矩形', type: 'rect' }

function text(left, top, width, title, field, extra = {}) {
  const options = { left, top, width, height: extra.height ?? 12, title, fontSize: 9, ...extra }
  if (field) options.field = field
  return { options, printElementType: TEXT }
}

const hline = (left, top, width) => ({ options: { left, top, width, height: 9, borderWidth: 0.75 }, printElementType: LINE })

// ── goods documents ──────────────────────────────────────────────────────────────────────────────

const PAPERS = {
  a4: { name: 'A4', width: 210, height: 297 },
  a4xl: { name: 'A4-横版', width: 297, height: 210 },
  d241x140mm: { name: '241x140mm', width: 241, height: 140, orient: 2 },
  d241x93mm: { name: '241x93mm', width: 241, height: 93, orient: 2 },
  d190x130mm: { name: '190x130mm', width: 190, height: 130, orient: 2 },
}

const COLUMN = {
  searno: { title: '序号', weight: 4, align: 'center' },
  goods_name: { title: '商品名称', weight: 16 },
  goods_no: { title: '商品编号', weight: 10 },
  goods_spec: { title: '规格型号', weight: 10 },
  goods_unit: { title: '单位', weight: 5, align: 'center' },
  goods_cnt: { title: '数量', weight: 6, align: 'right' },
  goods_ori_price: { title: '原价', weight: 7, align: 'right' },
  goods_rate: { title: '折扣', weight: 6, align: 'right' },
  goods_price: { title: '单价', weight: 7, align: 'right' },
  total_money: { title: '小计', weight: 9, align: 'right' },
  remark: { title: '备注', weight: 10 },
}

const SIGNERS = {
  create_uname: ['制单人', 'ordersDetail.create_uname'],
  company: ['单位', 'company.name'],
  shipper: ['发货人(盖章/签字）', null],
  receiver: ['收货人(盖章/签字）', null],
  address: ['地址', 'company.address'],
  original: ['原价金额', 'ordersDetail.goods_original_money'],
  discount: ['整单优惠', 'ordersDetail.orders_discount_money'],
  total: ['合计金额', 'ordersDetail.orders_total_money'],
}

// What differs between the five papers.
const LAYOUTS = {
  a4: {
    columns: ['searno', 'goods_name', 'goods_no', 'goods_spec', 'goods_unit', 'goods_cnt', 'goods_price', 'total_money', 'remark'],
    footer: [['create_uname', 'shipper', 'receiver'], ['address']],
  },
  a4xl: {
    landscapeHeader: true,
    columns: ['searno', 'goods_name', 'goods_no', 'goods_spec', 'goods_unit', 'goods_cnt', 'goods_ori_price', 'goods_rate', 'goods_price', 'total_money', 'remark'],
    footer: [['original', 'discount', 'total'], ['create_uname', 'company', 'shipper', 'receiver'], ['address']],
  },
  d241x140mm: {
    columns: ['searno', 'goods_name', 'goods_no', 'goods_spec', 'goods_unit', 'goods_cnt', 'goods_price', 'total_money', 'remark'],
    footer: [['company', 'create_uname', 'shipper'], ['address']],
  },
  d241x93mm: {
    columns: ['searno', 'goods_name', 'goods_no', 'goods_spec', 'goods_unit', 'goods_cnt', 'goods_price', 'total_money', 'remark'],
    footer: [['create_uname', 'shipper', 'company'], ['address']],
  },
  d190x130mm: {
    columns: ['searno', 'goods_name', 'goods_spec', 'goods_unit', 'goods_cnt', 'goods_price', 'total_money', 'remark'],
    footer: [['create_uname', 'receiver', 'company'], ['address']],
  },
}

const MARGIN = 20

function tableColumns(keys, width) {
  const total = keys.reduce((sum, key) => sum + COLUMN[key].weight, 0)
  return keys.map((key) => {
    const { title, weight, align = 'left' } = COLUMN[key]
    return { title, field: key, width: Math.round(((weight * width) / total) * 100) / 100, align, checked: true, columnId: key, colspan: 1, rowspan: 1 }
  })
}

function goodsTable(top, width, keys) {
  return {
    options: {
      left: MARGIN,
      top,
      width,
      height: 36,
      field: 'ordersDetail.orders_goods',
      fontSize: 9,
      tableHeaderRepeat: 'first',
      tableFooterRepeat: 'last',
      footerFormatter: '$utils.tableFooterFormatter()',
      columns: [tableColumns(keys, width)],
    },
    printElementType: { title: '表格', type: 'table', editable: true },
  }
}

// Header lines: party and document on the left and right halves.
function headerElements(pageWidth, landscapeHeader) {
  const half = (pageWidth - 2 * MARGIN) / 2
  const right = MARGIN + half + 10
  const date = landscapeHeader ? '$utils.textFormatter("date", "YYYY-MM-DD")' : '$utils.textFormatter("date")'
  const elements = [
    text(MARGIN, 20, pageWidth - 2 * MARGIN, '单位', 'company.name', { height: 24, fontSize: 18, fontWeight: 'bold', textAlign: 'center', hideTitle: true }),
    text(MARGIN, 44, pageWidth - 2 * MARGIN, '单据类型', '', { fontSize: 12, textAlign: 'center', formatter: '$utils.textFormatter("ordersType")' }),
    text(MARGIN, 66, half, '客户', 'bizInfo.name'),
    text(right, 66, half - 10, '单号', 'ordersDetail.orders_no'),
    text(right, 82, half - 10, '日期', 'ordersDetail.orders_date', { formatter: date }),
    text(MARGIN, 98, pageWidth - 2 * MARGIN, '地址', 'bizInfo.address'),
  ]
  if (landscapeHeader) {
    elements.splice(4, 0, text(MARGIN, 82, half, '联系人', 'bizInfo.contact', { formatter: '$utils.joinFormatter(" - ", "bizInfo.contact", "bizInfo.telephone")' }))
  } else {
    elements.splice(4, 0, text(MARGIN, 82, half / 2, '联系人', 'bizInfo.contact'), text(MARGIN + half / 2, 82, half / 2, '电话', 'bizInfo.telephone'))
  }
  return elements
}

function footerElements(top, pageWidth, rows) {
  const width = pageWidth - 2 * MARGIN
  return rows.flatMap((row, line) =>
    row.map((key, i) => {
      const [title, field] = SIGNERS[key]
      return text(MARGIN + (i * width) / row.length, top + line * 16, width / row.length, title, field)
    }),
  )
}

function goodsTemplate(key) {
  const paper = PAPERS[key]
  const layout = LAYOUTS[key]
  const pageWidth = paper.width * PT_PER_MM
  const pageHeight = paper.height * PT_PER_MM
  const tableTop = 116
  const panel = {
    index: 0,
    name: paper.name,
    width: paper.width,
    height: paper.height,
    paperHeader: 16,
    paperFooter: pageHeight - 16,
    paperNumberLeft: pageWidth - 70,
    paperNumberTop: pageHeight - 14,
    paperNumberContinue: true,
    paperNumberFormat: '第paperNo页/共paperCount页',
    printElements: [
      ...headerElements(pageWidth, layout.landscapeHeader),
      goodsTable(tableTop, pageWidth - 2 * MARGIN, layout.columns),
      ...footerElements(tableTop + 48, pageWidth, layout.footer),
    ],
  }
  if (paper.orient) panel.orient = paper.orient
  return {
    _id: key,
    name: paper.name,
    type: 'standard',
    size_type: key,
    orders_type: ['sales', 'sales-refund'],
    state: 1,
    data: { panels: [panel] },
    options: { enable: false, views: [], data: {} },
  }
}

// ── receipt and payment vouchers ─────────────────────────────────────────────────────────────────

const VOUCHERS = {
  receipt: {
    title: '收 款 收 据',
    english: 'GATHERING RECEIPT',
    from: '今 收 到',
    means: '交 来',
    stamp: '收款单位（盖章）',
  },
  payment: {
    title: '付 款 凭 证',
    english: 'PAYMENT VOUCHER',
    from: '今 向',
    means: '交 付',
    stamp: '付款单位（盖章）',
  },
}

function voucherTemplate(kind) {
  const words = VOUCHERS[kind]
  const width = 241 * PT_PER_MM
  const height = 140 * PT_PER_MM
  const left = 60
  const inner = width - 2 * left
  const ruled = (top, title, field, extra = {}) => [text(left + 10, top, inner - 20, title, field, { height: 16, fontSize: 11, ...extra }), hline(left + 10, top + 17, inner - 20)]
  const panel = {
    index: 0,
    name: '241x140mm',
    width: 241,
    height: 140,
    orient: 2,
    fontFamily: 'SimSun',
    paperHeader: 0,
    paperFooter: height,
    paperNumberDisabled: true,
    printElements: [
      text(left, 22, inner, words.title, '', { height: 24, fontSize: 20, fontWeight: 'bold', textAlign: 'center', letterSpacing: 4 }),
      text(left, 46, inner, words.english, '', { fontSize: 9, textAlign: 'center', letterSpacing: 2 }),
      text(left, 66, inner / 2, 'NO', 'ordersDetail.orders_no', { fontSize: 10 }),
      text(left + inner / 2, 66, inner / 2, '日期', 'ordersDetail.orders_date', { fontSize: 10, textAlign: 'right', formatter: '$utils.textFormatter("date")' }),
      { options: { left, top: 82, width: inner, height: 236, borderWidth: 0.75 }, printElementType: RECT },
      text(left - 24, 150, 14, '内部使用', '', { height: 60, fontSize: 9 }),
      text(left + inner + 10, 150, 14, '不作发票', '', { height: 60, fontSize: 9 }),
      ...ruled(96, words.from, 'bizInfo.name'),
      ...ruled(132, words.means, 'ordersDetail.settle_type_text'),
      ...ruled(168, '备 注', 'ordersDetail.remark'),
      ...ruled(204, '金额（大写）', 'ordersDetail.actual_money_cn'),
      ...ruled(240, '（小写）', 'ordersDetail.actual_money'),
      text(left + 10, 286, inner / 2 - 10, '经办人', 'ordersDetail.create_uname', { height: 16, fontSize: 11 }),
      text(left + inner / 2, 286, inner / 2 - 10, words.stamp, 'company.name', { height: 16, fontSize: 11 }),
    ],
  }
  return {
    _id: kind,
    name: '241x140mm',
    type: 'standard',
    size_type: 'd241x140mm',
    orders_type: [kind],
    state: 1,
    data: { panels: [panel] },
    options: { enable: false, views: [], data: {} },
  }
}

const BUILDERS = {
  a4: () => goodsTemplate('a4'),
  a4xl: () => goodsTemplate('a4xl'),
  d241x140mm: () => goodsTemplate('d241x140mm'),
  d241x93mm: () => goodsTemplate('d241x93mm'),
  d190x130mm: () => goodsTemplate('d190x130mm'),
  receipt: () => voucherTemplate('receipt'),
  payment: () => voucherTemplate('payment'),
}

/**
 * The built-in template of a paper, a fresh copy each time. Receipts and payments get their own
 * voucher whatever the paper, under an id of its own (the 241x140mm goods paper has its own
 * template, which a voucher must not be taken for); an unknown paper gives null.
 */
export function getTemplate(id, type) {
  if (type === 'receipt' || type === 'payment') return BUILDERS[type]()
  return Object.hasOwn(BUILDERS, id) ? BUILDERS[id]() : null
}
