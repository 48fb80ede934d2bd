// The courier settings: their defaults, the stored ones merged over them, a partner account put in
// its place, and the address of the platform's grant page.

export const defaultSettings = () => ({ useMode: 'cainiao', enableCainiao: true, cnToken: '', useChannels: [] })

export function mergeSettings(stored) {
  const merged = { ...defaultSettings(), ...JSON.parse(JSON.stringify(stored ?? {})) }
  if (!Array.isArray(merged.useChannels)) merged.useChannels = []
  return merged
}

/** A saved account replaces the one of the same courier, or is appended. */
export function putPartner(list, account) {
  const at = list.findIndex((entry) => entry.code === account.code)
  return at >= 0 ? list.map((entry, index) => (index === at ? account : entry)) : [...list, account]
}

/**
 * The grant page with the application key, the one-time state the server issued and the return
 * address, each encoded.
 */
export function grantUrl(base, { appKey, ext, redirectUrl }) {
  const query = new URLSearchParams({ isvAppKey: appKey, ext, redirectUrl })
  return `${base}${base.includes('?') ? '&' : '?'}${query}`
}
