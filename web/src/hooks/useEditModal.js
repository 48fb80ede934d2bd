// The routine of an add and edit dialog: open it blank or with a record (given, or fetched by its
// id), check the form, save, say so and close; a failed fetch or save leaves it as it was.
import { reactive, ref } from 'vue'
import { Message } from '@arco-design/web-vue'

/**
 * @param {object} options
 * @param {(...args) => object} options.blank  the empty form; `add`'s arguments pass through
 * @param {(record) => object} options.pick  the form's fields out of a record
 * @param {(id) => Promise} [options.getAction]  the record answer, when `edit` gets no record
 * @param {(id, data) => Promise} options.saveAction  '' as id adds
 * @param {() => void} [options.onSaved]
 * @param {() => void} [options.onOpen]  each time the dialog opens (to load the lists it picks from)
 */
export function useEditModal({ blank, pick, getAction, saveAction, onSaved, onOpen }) {
  const visible = ref(false)
  const id = ref('')
  const formRef = ref()
  const form = reactive(blank())

  function reset() {
    id.value = ''
    Object.assign(form, blank())
    formRef.value?.clearValidate()
  }

  function open() {
    onOpen?.()
    visible.value = true
  }

  function add(...args) {
    reset()
    Object.assign(form, blank(...args))
    open()
  }

  async function edit(recordId, record) {
    reset()
    let source = record
    if (!source) {
      try {
        source = (await getAction(recordId))?.data ?? {}
      } catch {
        return
      }
    }
    id.value = recordId
    Object.assign(form, pick(source))
    open()
  }

  // The dialog's `on-before-ok`: false keeps it open.
  async function save() {
    if (await formRef.value.validate()) return false
    try {
      await saveAction(id.value, { ...form })
    } catch {
      return false
    }
    Message.success('保存成功')
    onSaved?.()
    return true
  }

  return { visible, id, formRef, form, add, edit, reset, save }
}
