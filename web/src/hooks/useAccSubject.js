// The subject cache shared by the subject page, its dialog and every subject picker while the
// application runs.
import { ref } from 'vue'
import { listSubject } from '@/api/subject'
import { keepEnabledChildren, subjectCodes } from '@/utils/subjectTree'

const subjectList = ref([])
const loading = ref(false)

function setSubjectList(tree) {
  subjectList.value = keepEnabledChildren(Array.isArray(tree) ? tree : [])
}

async function loadSubject() {
  loading.value = true
  try {
    const { data } = await listSubject()
    setSubjectList(data)
  } finally {
    loading.value = false
  }
  return subjectList.value
}

const getSubjectCodes = () => subjectCodes(subjectList.value)
const clear = () => {
  subjectList.value = []
}

export function useAccSubject() {
  return { loading, subjectList, loadSubject, setSubjectList, getSubjectCodes, clear }
}
