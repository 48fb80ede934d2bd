// The storage folder of one kind of picture, following the signed-in user and company.
import { computed } from 'vue'
import { useUserStore } from '@/stores/user'

export function useUpload({ type }) {
  const userStore = useUserStore()
  const cloudPath = computed(() =>
    type === 'avatar' ? `cloud-file/${userStore.userId}/avatar/` : `cloud-file/${userStore.companyId}/${type}/`,
  )
  return { cloudPath }
}
