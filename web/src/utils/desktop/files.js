import { invoke, openChannel } from './bridge'

const SAVE_FILTERS = [{ name: 'All Files', extensions: ['pdf', 'jpeg', 'jpg', 'png', 'xlsx', 'csv', 'xls'] }]

/** The chosen path, or null when the user cancels. */
export function saveDialog(defaultPath) {
  return invoke('plugin:dialog|save', { options: { defaultPath, filters: SAVE_FILTERS } })
}

export function toBase64(bytes) {
  let binary = ''
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(binary)
}

/** The bytes travel as Base64 text inside the JSON arguments. */
export function writeFile(path, bytes) {
  return invoke('plugin:fs|write_file', { path, data: toBase64(bytes) })
}

const asBytes = (data) => (data instanceof Uint8Array ? data : new Uint8Array(data))

/** Saves bytes under a chosen path: the path, or "" when cancelled. A failed write is passed on. */
export async function downloadFile(bytes, name) {
  const path = await saveDialog(name)
  if (!path) return ''
  await writeFile(path, asBytes(bytes))
  return path
}

/** Saves a data URL image; the chosen path, or "" when cancelled. Errors are passed on. */
export async function downloadImage(dataUrl, name) {
  const path = await saveDialog(name)
  if (!path) return ''
  const base64 = String(dataUrl).replace(/^data:image\/[^;]+;base64,/, '')
  await writeFile(path, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)))
  return path
}

const NO_BODY_STATUSES = [101, 103, 204, 205, 304]

/** Fetches `url` through the shell's HTTP client and gathers the whole body. */
export async function fetchBytes(url) {
  const rid = await invoke('plugin:http|fetch', {
    clientConfig: { method: 'GET', url, headers: [], data: null, maxRedirections: null, connectTimeout: null, proxy: null, danger: null },
  })
  const response = await invoke('plugin:http|fetch_send', { rid })
  if (NO_BODY_STATUSES.includes(response.status)) return new Uint8Array()
  const chunks = []
  await new Promise((resolve, reject) => {
    // Each message is a byte array whose last byte tells data (0) from the end (1);
    // the data part is kept as a view, not copied.
    const channel = openChannel((message) => {
      const bytes = message instanceof Uint8Array ? message : Uint8Array.from(message ?? [])
      if (bytes.at(-1) === 1) resolve()
      else chunks.push(bytes.subarray(0, Math.max(bytes.length - 1, 0)))
    })
    invoke('plugin:http|fetch_read_body', { rid: response.rid ?? rid, streamChannel: channel }).catch(reject)
  })
  const body = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0))
  chunks.reduce((offset, chunk) => (body.set(chunk, offset), offset + chunk.length), 0)
  return body
}

export async function saveUrlAs(url, name) {
  try {
    const path = await saveDialog(name)
    if (path) await writeFile(path, await fetchBytes(url))
  } catch {
    // best effort, as with downloadFile
  }
}
