// The captcha row of a form: hidden until the back end asks for a captcha;
// after a failed attempt the typed answer is cleared and a new image shown.
import { nextTick, ref } from 'vue'

export function useCaptchaRow(form) {
  const captchaRef = ref()
  const showCaptcha = ref(false)

  // A hidden row only appears (its image loads as it mounts) when `show` asks for it.
  async function renewCaptcha(show = true) {
    form.captcha = ''
    if (!showCaptcha.value) {
      showCaptcha.value = show
      return
    }
    await nextTick()
    captchaRef.value?.reload()
  }

  return { captchaRef, showCaptcha, renewCaptcha }
}
