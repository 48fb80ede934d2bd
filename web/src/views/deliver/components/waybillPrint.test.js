import { describe, expect, it, vi } from 'vitest'
import { nothingToPrint, orderItems, printItem, reprintItem, waybillPrinter } from './waybillPrint'

const waybill = (code) => ({ cpCode: 'zhongtong', cpName: '中通快递', waybillCode: code, printData: { templateURL: 't' } })
const form = { waybillId: 'w1', printerId: 'p1', deviceId: 'Fake-1' }

// A print component that reports as it is told; a cloud printer reports nothing.
function fakeClient({ type = 'cn-print', reports = ['rendered', 'printed'], devices = ['Fake-1'], refuse } = {}) {
  return {
    type,
    doWhenConnected: vi.fn(async () => {}),
    getDevice: vi.fn(async (name) => (devices.includes(name) ? { name } : null)),
    doPrintWaybill: vi.fn(async (_waybills, _options, onProgress) => {
      if (refuse) throw new Error(refuse)
      for (const status of reports) onProgress?.({ status, message: status === 'failed' ? '缺纸' : undefined })
      return true
    }),
  }
}

function setUp({ had = [], answers = [[waybill('1001')]], client = fakeClient() } = {}) {
  const [item] = orderItems([{ _id: 'd1', orders_no: 'FH1', state: 1, express_rets: had.map(waybill) }])
  let turn = 0
  const deploy = vi.fn(async () => ({ data: { express_rets: answers[Math.min(turn++, answers.length - 1)] } }))
  return { item, deploy, client, run: (extra = {}) => printItem(item, { form, deploy, getClient: async () => client, ...extra }) }
}

describe('printing one waybill card', () => {
  it('takes the numbers, marks only those the order did not have, and reaches printed once', async () => {
    const { item, deploy, client, run } = setUp({ had: ['1001'], answers: [[waybill('1001'), waybill('1002')]] })
    await run()
    expect(deploy).toHaveBeenCalledWith('d1', { ...form, forceAgain: false })
    expect(item.expressRets.map((w) => [w.waybillCode, w.isNew])).toEqual([['1001', false], ['1002', true]])
    expect(item).toMatchObject({ status: 'printed', loadingText: '打印完成', loading: false, message: '' })
    expect(client.doPrintWaybill.mock.calls[0][1]).toEqual({ printerId: 'p1', deviceId: 'Fake-1', printer: 'Fake-1', preview: false })
    await run()
    expect(deploy).toHaveBeenCalledTimes(1)
    expect(nothingToPrint([item])).toBe('打印已全部完成，没有待打印的订单')
  })

  it('takes new numbers once: a retry after 重取新号 reprints what it got', async () => {
    const { item, deploy, run } = setUp({ had: ['1001'], answers: [[waybill('2001')]], client: fakeClient({ reports: ['failed'] }) })
    item.forceAgain = true
    await run()
    expect(item).toMatchObject({ status: 'failed', message: '缺纸', forceAgain: false })
    await run()
    expect(deploy.mock.calls.map(([, data]) => data.forceAgain)).toEqual([true, false])
  })

  it('leaves a cloud printer’s card at 打印任务已提交 and never prints it twice', async () => {
    const { item, client, run } = setUp({ client: fakeClient({ type: 'cn-cloud-print', reports: [] }) })
    await run()
    await run()
    expect(item).toMatchObject({ status: 'printing', loadingText: '打印任务已提交', submitted: true })
    expect(client.doPrintWaybill).toHaveBeenCalledTimes(1)
    expect(nothingToPrint([item])).toBe('打印已全部完成，没有待打印的订单')
  })

  it.each([
    ['no waybills come back', { answers: [[]] }, '获取面单号失败', '正在获取面单号, 发生错误'],
    ['the device is gone', { client: fakeClient({ devices: [] }) }, '请重新选择打印设备', '正在提交打印任务, 发生错误'],
    ['the component refuses', { client: fakeClient({ refuse: '连接已断开' }) }, '连接已断开', '正在提交打印任务, 发生错误'],
  ])('fails on its card when %s', async (_, setup, message, loadingText) => {
    const { item, run } = setUp(setup)
    await run()
    expect(item).toMatchObject({ status: 'failed', loading: false, message, loadingText })
  })

  it('reprints a waybill as it is, without asking for a number', async () => {
    const item = reprintItem(waybill('1001'))
    const deploy = vi.fn()
    const client = fakeClient()
    await printItem(item, { form, deploy, getClient: async () => client, reprint: true })
    expect(deploy).not.toHaveBeenCalled()
    expect(client.doPrintWaybill.mock.calls[0][0]).toEqual([waybill('1001')])
    expect(item.status).toBe('printed')
  })
})

describe('before printing', () => {
  it.each([
    ['no client', async () => null, '请选择正确的打印设备'],
    ['a printer without a record', async () => Promise.reject(new Error('打印机配置不存在')), '打印机配置不存在'],
    // A stopped component: its own words, not a hint to pick another printer.
    ['a component that does not answer', async () => Promise.reject(new Error('连接打印设备失败, 请检查打印组件是否启动')), '连接打印设备失败, 请检查打印组件是否启动'],
    ['a relay print service', async () => fakeClient({ type: 'cloud-trans' }), '当前打印方式不支持快递面单，请使用菜鸟打印组件'],
    ['a device the component does not report', async () => fakeClient({ devices: ['Other'] }), '未找到打印设备, 请检查打印组件是否启动'],
  ])('refuses %s', async (_, getClient, message) => {
    await expect(waybillPrinter(getClient, form)).rejects.toThrow(message)
  })

  it('refuses a relay print service a template names before connecting to it', async () => {
    const getClient = vi.fn(async () => Promise.reject(new Error('连接打印设备失败, 请检查打印组件是否启动')))
    await expect(waybillPrinter(getClient, form, () => 'cloud-trans')).rejects.toThrow('当前打印方式不支持快递面单，请使用菜鸟打印组件')
    expect(getClient).not.toHaveBeenCalled()
  })

  it('has nothing to print without items', () => expect(nothingToPrint([])).toBe('没有需要打印的订单'))
})
