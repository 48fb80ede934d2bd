// The address block of a shipment's party (receiver or sender).

export const emptyAddress = () => ({ name: '', contact: '', telephone: '', mobile: '', address: '', regions: [], regioncode: '', addressfull: '' })

/** "省 市 区 详细地址". */
export function composeAddress(block) {
  return [...(block?.regions ?? []), block?.address ?? ''].filter(Boolean).join(' ')
}
