// Sending an SMS code through the account service, with the 60-second
// countdown of the send button.
import { computed, onBeforeUnmount, ref } from 'vue'
import { Message } from '@arco-design/web-vue'
import { sendSmsCode } from '@/api/login'

const COUNTDOWN_SECONDS = 60
// The account service answers this code when it has no SMS template (test mode).
const TEST_MODE_CODE = 'uni-id-invalid-sms-template-id'
export const SMS_TEST_CODE = '480297'

export function useSmsCode(scene) {
  const countdown = ref(0)
  const sending = ref(false)
  let timer = null

  function startCountdown() {
    clearInterval(timer)
    countdown.value = COUNTDOWN_SECONDS
    timer = setInterval(() => {
      countdown.value -= 1
      if (countdown.value <= 0) clearInterval(timer)
    }, 1000)
  }

  // Resolves with the code to fill in (test mode) or null; rejects with the
  // service's error for every other failure.
  async function send({ mobile, captcha }) {
    sending.value = true
    try {
      await sendSmsCode({ mobile, scene, captcha })
      Message.success('短信验证码发送成功')
      startCountdown()
      return null
    } catch (error) {
      if (error?.code !== TEST_MODE_CODE) throw error
      Message.warning('已启动测试模式,详情【控制台信息】')
      return SMS_TEST_CODE
    } finally {
      sending.value = false
    }
  }

  const buttonText = computed(() => (countdown.value > 0 ? `重新发送(${countdown.value})` : '发送短信验证码'))

  onBeforeUnmount(() => clearInterval(timer))
  return { countdown, sending, buttonText, send }
}
