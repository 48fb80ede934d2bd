// The subject dialog's record and rules.
export const blankSubject = (pid = '') => ({
  type: 'incomepay',
  pid: pid || '',
  name: '',
  code: '',
  direction: 'credit',
  child: false,
  sort: 0,
  state: 1,
  remark: '',
})

const EDITED = ['name', 'code', 'pid', 'direction', 'child', 'sort', 'state', 'remark']

/** The dialog on a record: the edited fields only. */
export function toSubjectForm(record = {}) {
  const form = blankSubject()
  for (const key of EDITED) if (record[key] !== undefined && record[key] !== null) form[key] = record[key]
  return form
}

// Names may have 2 characters: several standard subjects (房租, 工资, 利息…) do, and they must
// stay editable.
const length = (min, max) => ({
  validator: (value, callback) => {
    const n = [...String(value ?? '')].length
    callback(n < min || n > max ? `长度在 ${min} - ${max}个字符` : undefined)
  },
})

export const subjectRules = {
  name: [{ required: true, message: '请输入科目名称' }, length(2, 10)],
  code: [{ required: true, message: '请输入科目代码' }, length(3, 10)],
}
