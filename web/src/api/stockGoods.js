// Stock of goods: overview by goods and by SKU, spread per warehouse and per SKU, the goods
// record of the stock page, the movement ledger, corrections, clearing and export.
import { http } from '@/utils/request'

export const listStockGoods = (query) => http.get('stock/goods/listGoods', query)
export const listStockGoodsSkus = (query) => http.get('stock/goods/listGoodsSkus', query)
export const exportStockGoods = (query) => http.get('stock/goods/exportGoods', query)
export const getStockGoodsDetail = (goodsId, goodsSkuId = '') => http.get('stock/goods/getGoodsDetail', { goodsId, goodsSkuId })
export const getGoodsStockData = (query) => http.get('stock/goods/getGoodsStockData', query)
export const getGoodsSkuStockData = (goodsId, warehouseId, allSku) =>
  http.get('stock/goods/getGoodsSkuStockData', { goodsId, warehouseId, allSku })
export const listGoodsStream = (query) => http.get('stock/goods/listGoodsStream', query)
/** Clears a whole goods (goodsSkuId ""), one SKU, or one stock record (stockId). */
export const deleteStockGoods = (goodsId, goodsSkuId = '', stockId) =>
  http.post('stock/goods/deleteGoods', stockId ? { goodsId, goodsSkuId, stockId } : { goodsId, goodsSkuId })
export const updateGoodsStock = (goodsId, warehouseId, stockData) =>
  http.post('stock/goods/updateGoodsStock', { goodsId, warehouseId, stockData })
export const updateGoodsCostPrice = (goodsId, costPrice, unit) =>
  http.post('stock/goods/updateGoodsCostPrice', { goodsId, costPrice, unit, unitScale: 1 })
