// The goods pickers the line table hosts, taken from the components folder when present,
// so the table still works (free-text lines, the scan path) where a picker is missing.
import { defineComponent, h, ref } from 'vue'
import { Input } from '@arco-design/web-vue'

const found = import.meta.glob('../Qz{GoodSelectPopover,GoodsSkuModal,GoodsSelectModal,ScanInput}/index.vue', {
  eager: true,
  import: 'default',
})
const resolve = (name) => found[`../${name}/index.vue`] ?? null

// Stand-in for the goods search box: Enter confirms the typed text as a free-text line.
export const TextEntry = defineComponent({
  name: 'QzGoodSelectPopover',
  props: { placeholder: { type: String, default: '输入关键字搜索' } },
  emits: ['confirm', 'change'],
  setup(props, { emit }) {
    const text = ref('')
    return () =>
      h(Input, {
        modelValue: text.value,
        placeholder: props.placeholder,
        size: 'small',
        'onUpdate:modelValue': (value) => (text.value = value),
        onPressEnter: () => text.value.trim() && emit('confirm', text.value.trim()),
      })
  },
})

export const QzGoodSelectPopover = resolve('QzGoodSelectPopover') ?? TextEntry
export const QzGoodsSkuModal = resolve('QzGoodsSkuModal')
export const QzGoodsSelectModal = resolve('QzGoodsSelectModal')
export const QzScanInput = resolve('QzScanInput')
