// A waybill template in its dialog: every field of a saved one but its id.

export function templateForm(record = {}) {
  return {
    name: record.name ?? '',
    cp_code: record.cp_code ?? '',
    cp_name: record.cp_name ?? '',
    waybill_type: record.waybill_type ?? 1,
    waybill: { _id: record.waybill?._id ?? '', name: record.waybill?.name ?? '' },
    sender_id: record.sender_id ?? '',
    printer_id: record.printer_id ?? '',
    printer_name: record.printer_name ?? '',
    printer_deviceId: record.printer_deviceId ?? '',
    channel_id: record.channel_id ?? '',
    channel: record.channel ?? '',
    state: record.state ?? 1,
    remark: record.remark ?? '',
  }
}
