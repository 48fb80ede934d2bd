// What the batch and serial number dialogs of one traced line share: the line they are opened on
// (goods, warehouse, quantity, direction, and `success`, which takes what OK hands over), what
// their lookups are scoped to, and OK's last step.
import { computed, ref } from 'vue'
import { Message } from '@arco-design/web-vue'

export function useTraceLine() {
  const visible = ref(false)
  const options = ref({ goods: {} })

  const outstock = computed(() => options.value.type === 'outstock')
  const unit = computed(() => options.value.unit || options.value.goods?.goods_unit || '')
  const goodsTitle = computed(() => {
    const goods = options.value.goods ?? {}
    return goods.goods_spec ? `${goods.goods_name}（${goods.goods_spec}）` : (goods.goods_name ?? '')
  })

  // The stock a lookup reads: this line's goods in its warehouse.
  const scope = () => ({
    warehouseId: options.value.warehouseId,
    goodsId: options.value.goods?.goods_id,
    goodsSkuId: options.value.goods?.goods_sku_id ?? '',
  })

  function show(opts = {}) {
    options.value = { ...opts, goods: opts.goods ?? {} }
    visible.value = true
  }

  // Hands the checked entries to the opener: true closes the dialog; a refusal keeps it open and says why.
  async function handOver(entries) {
    try {
      await options.value.success?.(entries)
      return true
    } catch (error) {
      Message.error(error?.message || '校验未通过')
      return false
    }
  }

  const close = () => (visible.value = false)

  return { visible, options, outstock, unit, goodsTitle, scope, show, handOver, close }
}
