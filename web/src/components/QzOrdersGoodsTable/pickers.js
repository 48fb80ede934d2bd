// The goods pickers the line table hosts. They are resolved from the components folder so
// the table works (free-text lines, the scan path) wherever a picker is not present.
import { defineAsyncComponent, defineComponent, h, ref } from 'vue'
import { Input } from '@arco-design/web-vue'

const found = import.meta.glob('../Qz{GoodSelectPopover,GoodsSkuModal,GoodsSelectModal,ScanInput}/index.vue')
const resolve = (name) => {
  const load = found[`../${name}/index.vue`]
  return load ? defineAsyncComponent(load) : null
}

// Stand-in for the goods search box: Enter confirms the typed text as a free-text line.
const TextEntry = defineComponent({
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
