// Columns of the customer sheet: title → field of the uploaded row, with its check.
// A customer sheet has no row groups; the server checks each row again and names the bad ones.
import { yuanToCents } from '@/utils/money'

const blank = (value) => value === undefined || value === null || String(value).trim() === ''
const asText = (_, value) => (blank(value) ? '' : String(value).trim())

const GRADES = { '': 0, 标准售价: 0, 一级售价: 1, 二级售价: 2, 三级售价: 3 }
const STATES = { '': 1, 启用: 1, 停用: 0 }

const oneOf = (name, table, message) => ({
  name,
  validator: (_, value) => Object.hasOwn(table, asText(_, value)),
  message,
  formatter: (_, value) => table[asText(_, value)],
})

export const STORE_IMPORT_COLUMNS = {
  客户名称: { name: 'name', required: true, message: '客户名称必填', formatter: asText },
  客户编号: { name: 'code', type: 'any', formatter: asText },
  联系人: { name: 'contact', type: 'any', formatter: asText },
  联系电话: { name: 'telephone', type: 'any', formatter: asText },
  联系地址: { name: 'address', type: 'any', formatter: asText },
  分类: { name: 'cate_names', type: 'any', formatter: asText },
  关联业务员: { name: 'sale_name', type: 'any', formatter: asText },
  售价等级: oneOf('sale_grade', GRADES, '售价等级不符合规则'),
  // Typed in yuan; the record keeps fen.
  信用额度: {
    name: 'max_debt_amount',
    validator: (_, value) => blank(value) || Number.isFinite(Number(value)),
    message: '信用额度必须是数字',
    formatter: (_, value) => (blank(value) ? 0 : yuanToCents(value)),
  },
  备注: { name: 'remark', type: 'any', formatter: asText },
  状态: oneOf('state', STATES, '状态不符合规则'),
}

/** The import answer as the wizard's last line: how many went in, and each refused row. */
export function importOutcome(answer) {
  const { count = 0, errors = [], message = '' } = answer ?? {}
  if (errors.length) throw new Error(`已导入${count}条客户数据。${message}`)
  return { content: `导入完成，共导入${count}条客户数据` }
}
