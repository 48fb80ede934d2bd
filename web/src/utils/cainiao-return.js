// Return from the Cainiao authorisation page: the page was opened with
// ?from=cainiaoAuth&appkey=…&accessCode=…&ext=…; report it, tell the user, close.
import { http } from '@/utils/request'
import { closeWindow } from '@/utils/desktop'

function returnQuery() {
  const hashQuery = location.hash.includes('?') ? location.hash.slice(location.hash.indexOf('?')) : ''
  const params = new URLSearchParams(location.search)
  new URLSearchParams(hashQuery).forEach((value, key) => params.has(key) || params.set(key, value))
  return params
}

// The window's own start (the signed-in session it loads) ends first: a load cut short by the
// closing window would count as a lost sign-in and drop the token every window shares.
async function closeSelf() {
  const { default: router } = await import('@/router')
  await router.isReady().catch(() => {})
  closeWindow().catch(() => window.close())
}

export async function handleCainiaoReturn() {
  const query = returnQuery()
  if (query.get('from') !== 'cainiaoAuth') return false
  const data = { appkey: query.get('appkey'), accessCode: query.get('accessCode'), ext: query.get('ext') }
  try {
    await http.post('extends/thridparty/doCallbackByCainiao', data)
    await window.alert('菜鸟应用授权成功，关闭提示后，请刷新页面')
  } catch (error) {
    await window.alert(error?.message || '授权失败')
  }
  await closeSelf()
  return true
}
