// The company-wide options of the settings page, by group, with the values a group that stores
// none of them shows. The groups, their options and their values are shared with the back end,
// which refuses any other.
import groups from '@catalog/setting-groups.json'
import { COST_CACL_TYPES as COST_METHODS } from '@/utils/constant'

export const SETTING_GROUPS = Object.keys(groups)

export const DEFAULTS = Object.fromEntries(
  Object.entries(groups).map(([group, options]) => [group, Object.fromEntries(Object.entries(options).map(([key, option]) => [key, option.default]))]),
)

export const COST_CACL_TYPES = COST_METHODS.map(({ value, name, desc }) => ({ value, label: name, help: desc }))

/** Each group's defaults overlaid by what it stores. */
export function pageValues(stored) {
  return Object.fromEntries(SETTING_GROUPS.map((group) => [group, { ...DEFAULTS[group], ...(stored(group) ?? {}) }]))
}
