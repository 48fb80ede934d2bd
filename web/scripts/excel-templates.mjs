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
  '1、客户名称为必填项；',
  '2、客户编号用于识别客户，已存在的客户将按表格内容更新，编号为空时自动生成；',
  '3、分类最多三级，用反斜杠分隔，例如：安徽\\合肥\\蜀山区，为空时归入默认分组；',
  '4、单次最多导入1000个客户。',
]

const GOODS = {
  notes: GOODS_NOTES,
  headers: ['商品编号', '商品名称', '规格型号', '单位', '批发价', '零售价', '进货价', '条码', '库存数量', '分类', '品牌', '备注', '状态'],
  rows: [
    ['SP0001', `示例商品-多单位${DELETE_MARK}`, '', '瓶', 3, 3.5, 2.5, '6901234567890', 120, '默认', '默认', '', '启用'],
    ['', '', '', '箱(=12瓶)', 36, 40, 30, '', '', '', '', '', ''],
    ['SP0002', `示例商品-多规格多单位${DELETE_MARK}`, '中号', '件', 50, 69, 35, '', 10, '默认', '默认', '', '启用'],
    ['', '', '中号', '箱(=20件)', 1000, 1380, 700, '', '', '', '', '', ''],
    ['', '', '大号', '件', 55, 75, 38, '', 10, '', '', '', ''],
    ['', '', '大号', '箱(=20件)', 1100, 1500, 760, '', '', '', '', '', ''],
    ['SP0003', `示例商品-单单位${DELETE_MARK}`, '', '袋', 8, 10, 6, '', 0, '默认', '默认', '', '启用'],
  ],
}

const ORDER_LINES = {
  notes: ORDER_LINE_NOTES,
  headers: ['商品编号', '商品名称', '规格型号', '单位', '数量', '原价', '折扣', '单价', '金额', '备注'],
  rows: [
    ['SP000001', `可乐${DELETE_MARK}`, '', '瓶', 2, 3.5, 100, 3.5, 7, ''],
    ['SP000002', `T恤${DELETE_MARK}`, '大号', '件', 1, 75, 80, 60, 60, '赠品'],
  ],
}

const CUSTOMERS = {
  notes: CUSTOMER_NOTES,
  headers: ['客户编号', '客户名称', '联系人', '联系电话', '联系地址', '分类', '售价等级', '信用额度', '关联业务员', '备注', '状态'],
  rows: [['KH000001', `蜀山便利店${DELETE_MARK}`, '张三', '13800000000', '安徽省合肥市蜀山区长江西路1号', '安徽\\合肥\\蜀山区', '批发价', 5000, '', '', '启用']],
}

function templateBook({ notes, headers, rows }) {
  const sheet = utils.aoa_to_sheet([[notes.join('\n')], headers, ...rows])
  sheet['!merges'] = [{ s: { r: 0, c: 0 }, e: { r: 0, c: headers.length - 1 } }]
  sheet['!rows'] = [{ hpt: 20 * notes.length }]
  sheet['!cols'] = headers.map(() => ({ wch: 14 }))
  const book = utils.book_new()
  utils.book_append_sheet(book, sheet, 'Sheet1')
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
