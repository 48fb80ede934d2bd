// The company-wide options of the settings page, by group, with the values a group that stores
// none of them shows.

export const SETTING_GROUPS = ['sales', 'goods', 'purchase', 'stock', 'store', 'finance', 'global']

export const DEFAULTS = {
  sales: { enableGiftZeroCost: false },
  goods: { enableSerialNo: false, enableMultiSpec: true },
  purchase: {},
  stock: { disableZeroStockOut: false },
  store: {},
  finance: {},
  global: { costCaclType: 1 },
}

export const COST_CACL_TYPES = [
  { value: 1, label: '移动平均', help: '通过移动平均方法来计算商品成本' },
  { value: 2, label: '最后进货价', help: '以商品最后一次进货价来计算商品成本' },
  { value: 3, label: '固定成本价', help: '以商品档案里进货价来计算商品成本价' },
]

/** Each group's defaults overlaid by what it stores. */
export function pageValues(stored) {
  return Object.fromEntries(SETTING_GROUPS.map((group) => [group, { ...DEFAULTS[group], ...(stored(group) ?? {}) }]))
}
