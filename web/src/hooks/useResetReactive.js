// A reactive copy of an initial object that can be put back to that initial state.
import { reactive } from 'vue'
import { cloneDeep } from 'lodash'

export function useResetReactive(initial) {
  const state = reactive(cloneDeep(initial))
  function reset() {
    Object.keys(state).forEach((key) => delete state[key])
    Object.assign(state, cloneDeep(initial))
  }
  return [state, reset]
}
