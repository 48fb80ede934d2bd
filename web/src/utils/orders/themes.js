// Column themes: the field catalogue, the industry presets and the preset of each
// document type. A theme is an ordered list of TableColumn records.

export const THEME_NAMES = Object.freeze([
  'salesOrdersForm',
  'salesOrdersDetail',
  'salesRefundForm',
  'salesRefundDetail',
  'purchaseOrdersForm',
  'purchaseOrdersDetail',
  'purchaseRefundForm',
  'purchaseRefundDetail',
  'stockOrdersForm',
])
export const CUSTOM_COLUMNS_THEME = 'customTableColumns'

export const COLUMN_DEFAULTS = Object.freeze({
  label: '',
  name: '',
  desc: '',
  valueFunc: '',
  valueArgs: '',
  dictCode: '',
  dictView: '',
  disabled: false,
  required: false,
  readonly: false,
  inputTrigger: false,
  sum: false,
  custom: false,
  width: 25,
  widthPc: 100,
  inputType: 'text',
  valueType: 'text',
})

const col = (label, name, width, extra = {}) => ({ label, name, width: String(width), inputType: 'text', valueType: 'text', ...extra })
const money = { inputType: 'number', readonly: true, valueType: 'amount' }

export const FIELD_CATALOGUE = Object.freeze([
  col('名称', 'goods_name', 35, { disabled: true, required: true }),
  col('图片', 'goods_img', 20, { inputType: 'image', readonly: true }),
  col('编号', 'goods_no', 25),
  col('规格', 'goods_spec', 25),
  col('单位', 'goods_unit', 15),
  col('数量', 'goods_cnt', 20, { inputType: 'number', inputTrigger: true, sum: true, valueType: 'number' }),
  col('原价', 'goods_ori_price', 25, { inputType: 'number', inputTrigger: true, valueType: 'amount' }),
  col('折扣%', 'goods_rate', 25, { inputType: 'number', valueFunc: 'comGoodsRateFunc', valueType: 'number' }),
  col('单价', 'goods_price', 25, { inputType: 'number', inputTrigger: true, valueType: 'amount' }),
  col('金额', 'total_money', 25, { ...money, sum: true, valueFunc: 'comTotalMoneyFunc' }),
  col('备注', 'remark', 35),
  col('售价', 'price', 25, money),
  col('进价', 'bid_price', 25, money),
  col('零售价', 'market_price', 25, money),
  col('成本价', 'cost_price', 25, money),
  col('最后售价', 'last_price', 25, money),
  col('最后进价', 'last_bid_price', 25, money),
  col('重量(kg)', 'weight', 25, { inputType: 'number', sum: true, valueType: 'number' }),
  col('体积(m³)', 'volume', 25, { inputType: 'number', sum: true, valueType: 'number' }),
  col('赠品', 'gift', 15, { widthPc: 60, inputType: 'boolean', valueType: 'boolean' }),
  col('品牌', 'brand_name', 25),
  col('分类', 'cid_names', 25),
  col('供应商', 'supplier_name', 25),
])

const number = { inputType: 'number', inputTrigger: true, valueType: 'number', sum: true }

export const INDUSTRY_PRESETS = Object.freeze([
  {
    name: '布料行业',
    type: 'bh',
    columns: [
      col('米数', 'goods_cnt', 20, {
        ...number,
        type: 'bh',
        desc: '（支持子项编辑）',
        valueFunc: 'bhGoodsCntFunc',
        subItems: true,
        subItemsField: 'goods_cnt_items',
        subItemsNum: 8,
      }),
      col('码数', 'bh_size_cnt', 20, { type: 'bh', desc: '（= 米数 ÷ 0.9144）', inputType: 'number', readonly: true, valueType: 'number', valueFunc: 'bhSizeCntFunc', sum: true }),
      col('金额', 'total_money', 25, { type: 'bh', desc: '（= 码数 × 单价）', ...money, valueFunc: 'bhTotalMoneyFunc', sum: true }),
    ],
  },
  {
    name: '生鲜行业',
    type: 'sx',
    columns: [
      col('毛重', 'weight', 20, { ...number, type: 'sx' }),
      col('皮重', 'frame_weight', 20, { ...number, type: 'sx', valueFunc: 'sxFrameWeightFunc' }),
      col('净重', 'net_weight', 20, { ...number, type: 'sx', desc: '（= 毛重 - 皮重）', valueFunc: 'sxNetWeightFunc' }),
    ],
  },
])

const catalogue = (name) => FIELD_CATALOGUE.find((column) => column.name === name)
const from = (name, extra = {}) => ({ ...catalogue(name), ...extra })

const PRESETS = {
  sales: () => FIELD_CATALOGUE.slice(0, 11),
  'sales-refund': () => [
    from('goods_name', { disabled: false }),
    from('goods_spec'),
    from('goods_unit'),
    col('退货量', 'goods_cnt', 20, { inputType: 'number', inputTrigger: true, sum: true, valueType: 'number' }),
    from('goods_price'),
    from('total_money', { valueFunc: '' }),
    from('remark'),
  ],
  purchase: () => [
    from('goods_name'),
    from('goods_img'),
    from('goods_no'),
    from('goods_spec'),
    from('goods_unit'),
    from('goods_cnt', { width: '15' }),
    from('goods_price', { label: '进价' }),
    from('total_money', { valueFunc: '' }),
    from('remark'),
  ],
  'purchase-refund': () => [
    from('goods_name', { readonly: true }),
    from('goods_spec', { readonly: true }),
    from('goods_unit', { readonly: true }),
    col('退货量', 'goods_cnt', 20, { inputType: 'number', inputTrigger: true, valueType: 'number', sum: true }),
    from('goods_price', { label: '进价', sum: true }),
    from('total_money', { valueFunc: '' }),
    from('remark'),
  ],
  'stock-orders': () => [
    from('goods_name', { readonly: true }),
    from('goods_img'),
    from('goods_no', { width: '20', readonly: true }),
    from('goods_spec', { readonly: true }),
    from('goods_unit', { readonly: true }),
    from('goods_cnt', { width: '15' }),
    from('goods_price'),
    from('total_money', { width: '20', valueFunc: '' }),
    from('remark'),
  ],
}

/** The preset columns of a document type; any other type gets the sales preset. */
export function getTableColumns(ordersType = 'sales') {
  const build = PRESETS[ordersType] ?? PRESETS.sales
  return structuredClone(build())
}

/** Same field and group: what the drawer counts as "already shown". */
export const sameColumn = (a, b) => a.name === b.name && (a.type ?? '') === (b.type ?? '')

export const COLUMN_NAME_PATTERN = /^[A-Za-z][A-Za-z0-9_]*$/
