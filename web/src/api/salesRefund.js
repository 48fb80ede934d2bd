// Sales refund actions: the trade-document set.
import { tradeOrdersActions } from './tradeActions'

export default tradeOrdersActions('sales/refund')
