// Columns of the goods spreadsheet: title → field of the uploaded row, with its check.
// Goods-level columns are checked on goods rows only; sub-rows carry further units and options.
const blank = (value) => value === undefined || value === null || String(value).trim() === ''
const asText = (_, value) => (blank(value) ? '' : String(value).trim())
const asNumber = (_, value) => (blank(value) ? 0 : Number(value))

const number = (name) => ({
  name,
  validator: (_, value) => blank(value) || Number.isFinite(Number(value)),
  message: '必须为数字',
  formatter: asNumber,
})

const STATES = { '': 1, 启用: 1, 停用: 0 }

export const GOODS_IMPORT_COLUMNS = {
  商品名称: { name: 'name', required: true, message: '商品名称必填', goodsLevel: true, formatter: asText },
  商品编号: { name: 'code', formatter: asText },
  规格型号: { name: 'spec', formatter: asText },
  单位: { name: 'unit', required: true, message: '单位必填', goodsLevel: true, formatter: asText },
  分类: { name: 'cate_name', goodsLevel: true, formatter: asText },
  品牌: { name: 'brand_name', goodsLevel: true, formatter: asText },
  批发价: number('price'),
  零售价: number('market_price'),
  进货价: number('bid_price'),
  // The template's barcode and stock columns: the barcode of the row, stock in the default warehouse.
  条码: { name: 'barcode', formatter: asText },
  库存数量: number('init_stock_num'),
  备注: { name: 'remark', goodsLevel: true, formatter: asText },
  状态: {
    name: 'state',
    goodsLevel: true,
    validator: (_, value) => blank(value) || Object.hasOwn(STATES, String(value).trim()),
    message: '状态不符合规则',
    formatter: (_, value) => STATES[blank(value) ? '' : String(value).trim()],
  },
}
