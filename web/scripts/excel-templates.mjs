// Writes the import templates into public/static/excel/ (row 1: notes in one merged cell,
// row 2: headers, then example rows). Run from web/: node scripts/excel-templates.mjs
import { writeFileSync } from 'node:fs'
import xlsx from 'xlsx'

const { utils, write } = xlsx
const DELETE_MARK = '（导入时请删除）'

const GOODS_NOTES = [
  '商品导入注意事项',
  '1 商品名称、单位、批发价为必填项，商品编号确定商品的唯一性；',
  '2 单位一列同时填写换算关系：基础单位只写单位名（如：瓶），辅助单位写为「单位名(=换算数量基础单位)」（如：箱(=12瓶)，表示1箱=12瓶）；',
  '3 换算数量不得小于等于0；多单位时基础单位必须写在第一行；',
  '4 多规格商品每个规格的每个单位都要单独一行，规格型号与单位均需逐行填写，不得合并单元格；',
  '5 单价不填默认为批发价，税率不填默认为销售税率。',
]

const ORDER_LINE_NOTES = ['商品导入注意事项', '1、商品名称、单位、单价为必填项；', '2、原价、折扣为选填项，原价为空时取单价。']

const CUSTOMER_NOTES = [
  '导入客户注意事项',
  '1.“客户名称”为必填项；',
  '2.系统以客户编号判断客户唯一性，当录入的客户系统中已存在时，系统会按导入的数据更新该客户；',
  '3.未录入“客户编号”时系统会自动生成一个；',
  '4.“分类”一栏支持以如下格式录入多级分类目录：安徽\\合肥\\蜀山区，最多支持三级分类，未填写时系统自动添加到默认分类；',
  '5.单次最多导入1000条客户，超过1000条的部分请删除，请处理后分多次进行导入；',
]

// The examples carry no codes, so importing the template never collides with goods already there.
const GOODS = {
  sheet: '商品导入',
  notes: GOODS_NOTES,
  headers: ['商品编号', '商品名称', '规格型号', '单位', '批发价', '零售价', '进货价', '条码', '库存数量', '分类', '品牌', '备注', '状态'],
  rows: [
    ['', `示例商品-多单位${DELETE_MARK}`, '', '瓶', 3, 3.5, 2.5, '6901234567890', 120, '默认', '默认', '', '启用'],
    ['', '', '', '箱(=12瓶)', 36, 40, 30, '', '', '', '', '', ''],
    ['', `示例商品-多规格多单位${DELETE_MARK}`, '中号', '件', 50, 69, 35, '', 10, '默认', '默认', '', '启用'],
    ['', '', '中号', '箱(=20件)', 1000, 1380, 700, '', '', '', '', '', ''],
    ['', '', '大号', '件', 55, 75, 38, '', 10, '', '', '', ''],
    ['', '', '大号', '箱(=20件)', 1100, 1500, 760, '', '', '', '', '', ''],
    ['', `示例商品-单单位${DELETE_MARK}`, '', '袋', 8, 10, 6, '', 0, '默认', '默认', '', '启用'],
  ],
}

const ORDER_LINES = {
  sheet: '商品导入',
  notes: ORDER_LINE_NOTES,
  headers: ['商品编号', '商品名称', '规格型号', '单位', '数量', '原价', '折扣', '单价', '金额', '备注'],
  rows: [
    ['SP000001', `可乐${DELETE_MARK}`, '', '瓶', 2, 3.5, 100, 3.5, 7, ''],
    ['SP000002', `T恤${DELETE_MARK}`, '大号', '件', 1, 75, 80, 60, 60, '赠品'],
  ],
}

const CUSTOMERS = {
  sheet: '客户导入',
  notes: CUSTOMER_NOTES,
  headers: ['客户编号', '客户名称', '联系人', '联系电话', '联系地址', '分类', '售价等级', '信用额度', '关联业务员', '备注', '状态'],
  rows: [['KH20230520', `示例客户${DELETE_MARK}`, '王某某', '123456789', '湖北武汉市', 'VIP客户', '标准售价', 0, '管理员', '老客户', '启用']],
  // The remark limit is the record's own (200), which the server enforces.
  cellNotes: {
    客户名称: '字数不超过50',
    联系地址: '字数不超过100',
    售价等级: '请填写\n标准售价、一级售价、二级售价、三级售价',
    备注: '字数不超过200字符',
    状态: '请填写\n启用、停用\n未填写时默认为启用',
  },
}

function templateBook({ sheet: sheetName, notes, headers, rows, cellNotes = {} }) {
  const sheet = utils.aoa_to_sheet([[notes.join('\n')], headers, ...rows])
  headers.forEach((header, column) => {
    if (!cellNotes[header]) return
    const cell = sheet[utils.encode_cell({ r: 1, c: column })]
    cell.c = [{ a: '', t: cellNotes[header] }]
    cell.c.hidden = true
  })
  sheet['!merges'] = [{ s: { r: 0, c: 0 }, e: { r: 0, c: headers.length - 1 } }]
  sheet['!rows'] = [{ hpt: 20 * notes.length }]
  sheet['!cols'] = headers.map(() => ({ wch: 14 }))
  const book = utils.book_new()
  utils.book_append_sheet(book, sheet, sheetName)
  return write(book, { type: 'buffer', bookType: 'xlsx', compression: true })
}

const folder = new URL('../public/static/excel/', import.meta.url)
const files = {
  'goods-template.xlsx': GOODS,
  'orders-goods-template.xlsx': ORDER_LINES,
  'store-template.xlsx': CUSTOMERS,
  'goods-mutil-template.xlsx': CUSTOMERS,
}
for (const [name, template] of Object.entries(files)) writeFileSync(new URL(name, folder), templateBook(template))
