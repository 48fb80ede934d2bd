import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { effectScope } from 'vue'
import { setupCloud } from '@/cloud'
import { useDictStore } from './dict'
import { useDict } from '@/hooks/useDict'
import { fnAnswer, installFakeServer } from '../../tests/helpers/fakeCloud'

let answer
let calls

beforeEach(() => {
  setActivePinia(createPinia())
  setupCloud()
  calls = installFakeServer(() => fnAnswer(answer))
})

const optionsOf = (list) => list.map(({ label, value }) => [label, value])

describe('dictionary store and hook', () => {
  it('starts with the built-in status dictionary only', () => {
    const scope = effectScope()
    const [status, other] = scope.run(() => [useDict({ code: 'status' }), useDict({ code: 'unit_type' })])
    expect(optionsOf(status.data.value)).toEqual([
      ['正常', 1],
      ['停用', 0],
    ])
    expect(other.data.value).toEqual([])
    expect(useDictStore().getDictOptions('constructor')).toEqual([])
  })

  it('a load replaces the whole map with what the back end answers', async () => {
    answer = {
      code: 0,
      data: [
        { _id: 'd1', name: '颜色', code: 'color', children: [{ _id: 'i1', name: '红', value: 'red', code: 'red' }] },
        { _id: 'd2', name: '包装', code: 'pack' },
      ],
    }
    const store = useDictStore()
    const { data, dicts } = effectScope().run(() => useDict({ code: 'color' }))
    await store.getDictData()
    expect(calls[0].body).toMatchObject({ action: 'system/dict/getDictData' })
    expect(optionsOf(data.value)).toEqual([['红', 'red']])
    expect(data.value[0]).toMatchObject({ _id: 'i1', code: 'red' })
    expect(dicts.value.map(({ label, value, children }) => [label, value, children])).toEqual([
      ['颜色', 'color', undefined],
      ['包装', 'pack', undefined],
    ])
    expect(store.getDictOptions('pack')).toEqual([])
    expect(store.getDictOptions('status')).toEqual([])
    expect(store.getDictOptions('size')).toEqual([])
  })

  it('a failed load leaves the map and reaches the caller', async () => {
    answer = { code: 'server-error', message: '服务异常' }
    const store = useDictStore()
    await expect(store.getDictData()).rejects.toThrow('服务异常')
    expect(store.getDictOptions('status')).toHaveLength(2)
    store.resetDict()
    expect(store.getDictOptions('status')).toEqual([])
  })
})
