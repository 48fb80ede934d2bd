// Sheet header → line field of the order-line import. The template's 金额 column is not
// read: the amount is 单价 × 数量 (and is recomputed when the line is added anyway).
const number = (header, value) => (value === '' || value === null || value === undefined ? '' : Number(value))

export const IMPORT_DESCRIPTOR = Object.freeze({
  商品名称: { name: 'goods_name', type: 'any', required: true, message: '商品名称必填' },
  商品编号: { name: 'goods_no', type: 'any', formatter: (h, value) => (value ?? '') + '' },
  规格型号: { name: 'goods_spec', type: 'any' },
  单位: { name: 'goods_unit', type: 'any' },
  数量: { name: 'goods_cnt', type: 'number', required: true, message: '数量必须是数字', formatter: number },
  原价: { name: 'goods_ori_price', type: 'number', message: '原价必须是数字', formatter: number },
  折扣: { name: 'goods_rate', type: 'number', message: '折扣必须是数字', formatter: number },
  单价: { name: 'goods_price', type: 'number', required: true, message: '单价必须是数字', formatter: number },
  总金额: { name: 'total_money', type: 'number', message: '总金额必须是数字', formatter: number },
  备注: { name: 'remark', type: 'any' },
})
