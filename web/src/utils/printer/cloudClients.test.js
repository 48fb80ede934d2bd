import { beforeEach, describe, expect, it, vi } from 'vitest'

const sent = vi.hoisted(() => [])
vi.mock('@/api/printer', () => ({
  doPrint: vi.fn(async (printerId, data) => {
    sent.push({ printerId, data })
    return { code: 0 }
  }),
  getPrinterDevices: vi.fn(async () => ({ data: [{ name: 'LK-1', port: 'USB001', driver_name: 'Generic' }] })),
}))

const { doPrint } = await import('@/api/printer')
const { CainiaoCloudPrintClient, LkCloudPrintClient } = await import('./cloudClients')

const PNG = 'data:image/png;base64,iVBORw0KGgo='

beforeEach(() => {
  sent.length = 0
  doPrint.mockClear()
})

describe('cloud printer clients', () => {
  it('a Cainiao cloud printer is its own one device, and takes one job per page with its own task id', async () => {
    const client = new CainiaoCloudPrintClient({ printerId: 'p1', type: 'cn-cloud-print', deviceId: 'IMEI-9' })
    expect(await client.getDevices()).toEqual([{ name: 'IMEI-9', deviceId: 'IMEI-9', status: 'available', isDefault: true }])
    for (let page = 0; page < 3; page++) await client.doPrintImage({ dataUrl: PNG }, { printerId: 'p1', deviceId: 'IMEI-9' })
    expect(sent).toHaveLength(3)
    expect(new Set(sent.map(({ data }) => data.taskId)).size).toBe(3)
    const [{ printerId, data }] = sent
    expect(printerId).toBe('p1')
    expect(data).toMatchObject({ printType: 'imagePrint', firstDocumentNumber: 1, totalDocumentCount: 1, printerId: 'p1', deviceId: 'IMEI-9' })
    expect(data.taskId).toMatch(/^job-[0-9a-f-]{36}$/)
    expect(data.documents).toEqual([{ documentID: expect.any(Number), content: 'iVBORw0KGgo=' }])
  })

  it('waybills go as JSON text under templateUrl', async () => {
    const client = new CainiaoCloudPrintClient({ printerId: 'p1', deviceId: 'IMEI-9' })
    await client.doPrintWaybill([{ waybillCode: 'SF1', printData: { data: { a: 1 }, templateURL: 'https://t/1' } }], { printerId: 'p1' })
    const [document] = sent[0].data.documents
    expect(document.printData).toEqual({ data: '{"a":1}', templateUrl: 'https://t/1' })
    expect(document.config).toMatchObject({ needTopLogo: true, orientation: 'normal' })
    expect(sent[0].data).toMatchObject({ printType: 'templatePrint', totalDocumentCount: 1 })
  })

  it('a printer box lists its devices, and a job carries exactly the device, port and driver', async () => {
    const client = new LkCloudPrintClient({ printerId: 'p2', type: 'lk-cloud-print', deviceId: 'LK-1' })
    const [device] = await client.getDevices(true)
    await client.doPrintImage({ dataUrl: PNG }, { printerId: 'p2', deviceId: device.name, devicePort: device.port, driverName: device.driver_name, extra: 'x' })
    const { data } = sent[0]
    expect(data.options).toEqual({ deviceId: 'LK-1', devicePort: 'USB001', driverName: 'Generic' })
    expect(data.documents[0].content).toEqual({ image: 'iVBORw0KGgo=', type: 'jpeg' })
  })

  it.each([
    ['Cainiao cloud', CainiaoCloudPrintClient],
    ['printer box', LkCloudPrintClient],
  ])('a %s printer refuses what is not an image data URL, and a back-end refusal stops the job', async (_, Client) => {
    const client = new Client({ printerId: 'p3', deviceId: 'D' })
    await expect(client.doPrintImage({ dataUrl: 'https://x/a.png' }, { printerId: 'p3' })).rejects.toThrow('Invalid image data')
    expect(sent).toEqual([])
    doPrint.mockRejectedValueOnce(new Error('打印机已停用'))
    await expect(client.doPrintImage({ dataUrl: PNG }, { printerId: 'p3' })).rejects.toThrow('打印机已停用')
  })
})
