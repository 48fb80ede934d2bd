// Actions on a transfer between warehouses, for the list and the detail page.
import * as api from '@/api/transfer'
import { useSheetActions } from './useSheetActions'

export const useTransferHook = (options) => useSheetActions('transfer', api, options)
