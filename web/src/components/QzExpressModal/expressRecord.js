// A sale's express record in the dialog, and what is sent: the fee is typed in yuan and sent in fen
// like every other amount.
import { centsToYuan, yuanToCents } from '@/utils/money'

export function expressForm(record = {}) {
  return {
    _id: record._id ?? '',
    rel_id: record.rel_id ?? '',
    rel_type: record.rel_type || 'sales',
    express_no: record.express_no ?? '',
    express_code: record.express_code ?? '',
    express_name: record.express_name ?? '',
    fee_yuan: record.fee_money === undefined || record.fee_money === null ? undefined : centsToYuan(record.fee_money),
    fee_paytype: record.fee_paytype || 1,
    remark: record.remark ?? '',
    imgs: [...(record.imgs ?? [])],
  }
}

export function expressRecord(form) {
  const { _id, fee_yuan: fee, ...rest } = form
  return { ...rest, imgs: [...rest.imgs], fee_money: fee === undefined || fee === null || fee === '' ? 0 : yuanToCents(fee) }
}
