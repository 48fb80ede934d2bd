// Business enumerations, shared with the back end through catalog/enums.json.
// Each is an ordered option list; consumers compare `value` strictly.
import enums from '@catalog/enums.json'

export const {
  ORDERS_TYPES,
  SETTLE_ORDERS_TYPES,
  SALES_ORDERS_STATUS,
  PURCHASE_ORDERS_STATUS,
  SALES_REFUND_STATUS,
  PURCHASE_REFUND_STATUS,
  DELIVER_STATUS,
  TRANSFER_STATUS,
  INVETAK_STATUS,
  APPROVE_STATUS,
  SETTLE_STATUS,
  STOCK_FLOW_TYPES,
  ENABLE_STATUS,
  BIZ_TARGET_TYPES,
  DELIVER_TYPES,
  REFUND_REASONS,
  INDUSTRY_TYPES,
  PRICE_FIELDS,
  PRICE_LEVELS,
  PAYMENT_METHODS,
  SPEC_PRESETS,
  BATCH_STATUS,
  BATCH_TYPES,
  SERIAL_STATUS,
  PRINTER_TYPE_OPTIONS,
} = enums
