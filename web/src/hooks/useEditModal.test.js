// The add and edit dialog routine: what a failed fetch, a refused form and a failed save leave behind.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { Message } from '@arco-design/web-vue'
import { useEditModal } from './useEditModal'

let getAction
let saveAction
let onSaved
let onOpen
let modal
let invalid
beforeEach(() => {
  vi.spyOn(Message, 'success').mockImplementation(() => {})
  getAction = vi.fn(async (id) => ({ data: { name: `记录${id}`, code: 'abc', junk: 1 } }))
  saveAction = vi.fn(async () => ({}))
  onSaved = vi.fn()
  onOpen = vi.fn()
  invalid = false
  modal = useEditModal({
    blank: (pid = '') => ({ pid, name: '', code: '' }),
    pick: (row) => ({ pid: row.pid ?? '', name: row.name ?? '', code: row.code ?? '' }),
    getAction,
    saveAction,
    onSaved,
    onOpen,
  })
  modal.formRef.value = { validate: async () => (invalid ? { name: 'required' } : undefined), clearValidate: () => {} }
})

describe('edit dialog routine', () => {
  it('fetches a record it was not given, and stays shut (loading nothing) when the fetch fails', async () => {
    await modal.edit('7')
    expect(modal.form).toEqual({ pid: '', name: '记录7', code: 'abc' })
    expect([modal.visible.value, modal.id.value]).toEqual([true, '7'])

    modal.visible.value = false
    getAction.mockRejectedValueOnce(new Error('offline'))
    await modal.edit('8')
    expect([modal.visible.value, modal.id.value]).toEqual([false, ''])
    expect(modal.form.name).toBe('')
    expect(onOpen).toHaveBeenCalledTimes(1)
  })

  it('opens blank for adding after an edit, with what add was given', async () => {
    await modal.edit('7', { name: '旧', code: 'x' })
    modal.add('p1')
    expect(modal.form).toEqual({ pid: 'p1', name: '', code: '' })
    expect(modal.id.value).toBe('')
  })

  it('saves only a valid form, and keeps the dialog open when the save fails', async () => {
    await modal.edit('7', { name: '甲', code: 'x' })
    invalid = true
    expect(await modal.save()).toBe(false)
    expect(saveAction).not.toHaveBeenCalled()

    invalid = false
    saveAction.mockRejectedValueOnce(new Error('refused'))
    expect(await modal.save()).toBe(false)
    expect(onSaved).not.toHaveBeenCalled()

    expect(await modal.save()).toBe(true)
    expect(saveAction).toHaveBeenLastCalledWith('7', { pid: '', name: '甲', code: 'x' })
    expect(onSaved).toHaveBeenCalledTimes(1)
  })
})
