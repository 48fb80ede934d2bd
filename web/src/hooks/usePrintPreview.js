// A page's print preview: place `<QzHiPrint ref="printRef" />` and call `openPrint(type, ids)`, or
// `openBatchPrint(type, ticked ids)` from a list.
// A failure the request layer has already shown (a back-end answer, a lost connection) is not
// shown twice; any other (an unprintable type) is shown here.
import { ref } from 'vue'
import { Message } from '@arco-design/web-vue'

// Lists print at most this many ticked documents at once.
const PRINT_LIMIT = 10

const shownByRequestLayer = (error) => Boolean(error?.code || error?.answer || error?.isAxiosError)

export function usePrintPreview() {
  const printRef = ref()

  function openPrint(ordersType, ordersIds) {
    const ids = (Array.isArray(ordersIds) ? ordersIds : [ordersIds]).filter(Boolean)
    return printRef.value?.show({ ordersType, ordersIds: ids }).catch((error) => {
      if (!shownByRequestLayer(error)) Message.error(error?.message || '加载数据失败')
    })
  }

  /** A list's print of its ticked documents. */
  function openBatchPrint(ordersType, ids) {
    if (!ids?.length) return Message.warning('请勾选要打印的订单！')
    if (ids.length > PRINT_LIMIT) return Message.warning('批量打印，允许最多10条')
    return openPrint(ordersType, [...ids])
  }

  return { printRef, openPrint, openBatchPrint }
}
