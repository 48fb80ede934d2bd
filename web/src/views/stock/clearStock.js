// 清空: takes a goods' stock (or one SKU's) out of every warehouse. A refusal has been shown by
// the request layer and changes nothing on the page.
import { Message } from '@arco-design/web-vue'
import { deleteStockGoods } from '@/api/stockGoods'

export async function clearStock(goodsId, skuId, after) {
  try {
    await deleteStockGoods(goodsId, skuId ?? '')
  } catch {
    return
  }
  Message.success('操作成功')
  await after()
}
