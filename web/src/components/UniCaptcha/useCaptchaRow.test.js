import { describe, expect, it, vi } from 'vitest'
import { nextTick, reactive } from 'vue'
import { useCaptchaRow } from './useCaptchaRow'

function captchaRow() {
  const form = reactive({ captcha: 'AB12' })
  const row = useCaptchaRow(form)
  const reload = vi.fn()
  row.captchaRef.value = { reload }
  return { form, row, reload }
}

describe('useCaptchaRow', () => {
  it('first shows the hidden row, then asks the shown one for a new image; the answer is cleared each time', async () => {
    const { form, row, reload } = captchaRow()
    await row.renewCaptcha()
    expect(row.showCaptcha.value).toBe(true)
    expect(form.captcha).toBe('')
    expect(reload).not.toHaveBeenCalled()

    form.captcha = 'CD34'
    await row.renewCaptcha()
    expect(form.captcha).toBe('')
    expect(reload).toHaveBeenCalledTimes(1)
  })

  it('keeps the row hidden when the failure does not call for a captcha', async () => {
    const { form, row, reload } = captchaRow()
    await row.renewCaptcha(false)
    await nextTick()
    expect(row.showCaptcha.value).toBe(false)
    expect(form.captcha).toBe('')
    expect(reload).not.toHaveBeenCalled()
  })
})
