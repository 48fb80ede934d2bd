// What a parsed pasted address fills in the supplier dialog: the address is the parsed full
// address, else its detail part; the regions are province, city and district.
export function supplierFieldsFromAddress(result) {
  const fields = {
    name: result.name ?? '',
    contact: result.name ?? '',
    telephone: result.mobile || result.phone || '',
    address: result.address || result.details || '',
    regioncode: result.code ?? '',
  }
  const regions = [result.province, result.city, result.area].map((part) => part ?? '')
  const filled = Object.fromEntries(Object.entries(fields).filter(([, value]) => value))
  return regions.some(Boolean) ? { ...filled, regions } : filled
}
