// Actions on a stock-taking, for the list and the detail page.
import * as api from '@/api/invetak'
import { useSheetActions } from './useSheetActions'

export const useInvetakHook = (options) => useSheetActions('invetak', api, options)
