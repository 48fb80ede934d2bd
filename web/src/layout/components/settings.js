// Options of the settings drawer, and the rules that keep stored settings valid.
import { APP_DEFAULTS } from '@/stores/app'

export const LAYOUT_OPTIONS = [
  { label: '默认布局', value: 'left' },
  { label: '混合布局', value: 'mix' },
  { label: '顶部布局', value: 'top' },
]

export const TAB_OPTIONS = [
  { label: '卡片', value: 'card' },
  { label: '间隔卡片', value: 'card-gutter' },
  { label: '圆角', value: 'rounded' },
  { label: '自定义1', value: 'custom1' },
  { label: '自定义2', value: 'custom2' },
]

export const ANIMATE_OPTIONS = [
  { label: '默认', value: 'zoom-fade' },
  { label: '滑动', value: 'fade-slide' },
  { label: '渐变', value: 'fade' },
  { label: '底部滑出', value: 'fade-bottom' },
  { label: '缩放消退', value: 'fade-scale' },
]

export const PRESET_COLORS = [
  '#165DFF', '#409EFF', '#18A058', '#2d8cf0', '#007AFF', '#5ac8fa', '#5856D6', '#536dfe',
  '#9c27b0', '#AF52DE', '#0096c7', '#00C1D4', '#43a047', '#e53935', '#f4511e', '#6d4c41',
]

const OPTION_FIELDS = { layout: LAYOUT_OPTIONS, tab: TAB_OPTIONS, animate: ANIMATE_OPTIONS }

/** A stored value that is no longer an option falls back to its default. */
export function resetStaleSettings(store) {
  for (const [field, options] of Object.entries(OPTION_FIELDS)) {
    if (!options.some((option) => option.value === store[field])) store[field] = APP_DEFAULTS[field]
  }
}

const HEX_COLOR = /^#[0-9A-Z]{6}/i

/** The picked colour's hexadecimal form when it has a usable one, else null. */
export function pickThemeColor(color) {
  const hex = color?.hex
  return typeof hex === 'string' && HEX_COLOR.test(hex) ? hex : null
}

// Provided by the layout, which holds the one settings drawer; the header's button calls it.
export const OPEN_SETTINGS = Symbol('open-settings')
