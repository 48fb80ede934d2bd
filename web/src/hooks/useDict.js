// One dictionary's live option list, and the live list of all dictionaries.
import { computed } from 'vue'
import { useDictStore } from '@/stores/dict'

export function useDict({ code } = {}) {
  const store = useDictStore()
  const data = computed(() => store.getDictOptions(code))
  const dicts = computed(() => store.dictList)
  return { data, dicts }
}
