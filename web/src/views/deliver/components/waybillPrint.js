// Waybill printing: the dialog's items (one per delivery order, or one waybill to reprint), the
// printer check before anything is printed, and printing one item through its card's states
// init → printing → rendered → printed, or failed at any step.
import { PrinterType, PrintTaskStatus } from '@/utils/printer/types'

export const WAYBILL_PRINTER_TYPES = [PrinterType.CnPrint, PrinterType.CnCloudPrint]

export function orderItems(ordersDatas = []) {
  return ordersDatas.map((order) => {
    const expressRets = [...(order.express_rets ?? order.expressRets ?? [])]
    return {
      ordersId: order._id ?? order.ordersId,
      ordersNo: order.orders_no ?? order.ordersNo,
      ordersDate: order.orders_date ?? order.ordersDate,
      recName: [order.rec_man?.name, order.rec_man?.contact].filter(Boolean).join(' '),
      state: order.state,
      expressRets,
      expressNos: expressRets.map((waybill) => waybill.waybillCode),
      forceAgain: false,
      status: PrintTaskStatus.INIT,
      loading: false,
      loadingText: '',
      message: '',
    }
  })
}

export function reprintItem(waybill) {
  const { cpCode, cpName, waybillCode } = waybill
  return { cpCode, cpName, waybillCode, expressRets: [waybill], expressNos: [waybillCode], status: PrintTaskStatus.INIT, loading: false, loadingText: '', message: '' }
}

/** Printed, or handed to a cloud printer that reports nothing back: not printed again. */
export const isDone = (item) => item.status === PrintTaskStatus.PRINTED || !!item.submitted

/** Why "立即打印" has nothing to do, or ''. */
export function nothingToPrint(items) {
  if (!items.length) return '没有需要打印的订单'
  if (items.every(isDone)) return '打印已全部完成，没有待打印的订单'
  return ''
}

const NO_WAYBILLS = '当前打印方式不支持快递面单，请使用菜鸟打印组件'

/**
 * The chosen printer's client and device, or the reason they cannot print waybills. `typeOf(id)` is
 * the type its record names: a printer of another kind is refused before anything connects to it.
 * Obtaining the client connects it, and its failure (no record, a component that does not answer)
 * is the reason given.
 */
export async function waybillPrinter(getClient, form, typeOf = () => '') {
  const type = typeOf(form.printerId)
  if (type && !WAYBILL_PRINTER_TYPES.includes(type)) throw new Error(NO_WAYBILLS)
  const client = await getClient(form.printerId)
  if (!client) throw new Error('请选择正确的打印设备')
  if (!WAYBILL_PRINTER_TYPES.includes(client.type)) throw new Error(NO_WAYBILLS)
  await client.doWhenConnected()
  const device = await client.getDevice(form.deviceId)
  if (!device) throw new Error('未找到打印设备, 请检查打印组件是否启动')
  return { client, device }
}

const PROGRESS_TEXT = {
  [PrintTaskStatus.RENDERED]: '打印渲染完成',
  [PrintTaskStatus.FAILED]: '打印失败',
  [PrintTaskStatus.PRINTED]: '打印完成',
}

function takeWaybills(item, rets) {
  item.expressRets = rets.map((waybill) => ({ ...waybill, isNew: !item.expressNos.includes(waybill.waybillCode) }))
  // The new numbers are taken: a retry reprints them rather than paying for more.
  if (item.forceAgain && rets.length) item.forceAgain = false
}

/**
 * Prints one item; its failures stay on the item. `deploy(ordersId, data)` answers the order with
 * its waybills; `getClient(printerId)` gives the printer's client.
 */
export async function printItem(item, { form, deploy, getClient, reprint = false }) {
  if (isDone(item)) return
  Object.assign(item, { status: PrintTaskStatus.INIT, message: '', loading: true, loadingText: '正在获取面单号' })
  let reported = false
  try {
    if (!reprint) {
      const answer = await deploy(item.ordersId, { ...form, forceAgain: !!item.forceAgain })
      takeWaybills(item, answer?.data?.express_rets ?? [])
    }
    if (!item.expressRets?.length) throw new Error('获取面单号失败')
    Object.assign(item, { loadingText: '正在提交打印任务', status: PrintTaskStatus.PRINTING })
    const client = await getClient(form.printerId)
    const device = await client?.getDevice(form.deviceId)
    if (!device) throw new Error('请重新选择打印设备')
    const onProgress = (report) => {
      if (!PROGRESS_TEXT[report?.status]) return
      reported = true
      item.status = report.status
      item.loadingText = PROGRESS_TEXT[report.status]
      if (report.status === PrintTaskStatus.FAILED) item.message = report.message || '打印失败'
    }
    const options = { printerId: form.printerId, deviceId: form.deviceId, printer: device.name, preview: false }
    await client.doPrintWaybill(item.expressRets, options, onProgress)
    item.loading = false
    if (!reported) item.loadingText = '打印任务已提交'
    if (client.type === PrinterType.CnCloudPrint) item.submitted = true
  } catch (error) {
    Object.assign(item, { loading: false, status: PrintTaskStatus.FAILED, loadingText: `${item.loadingText}, 发生错误`, message: error?.message || '打印发生错误' })
  }
}
