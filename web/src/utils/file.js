// Saving files and reading pictures. Inside the desktop shell a save goes through the shell's
// save dialog; elsewhere through a browser download. Failures reach the caller.
import { inShell } from '@/utils/desktop/bridge'
import { fetchBytes, saveDialog, toBase64, writeFile } from '@/utils/desktop/files'

const MAX_FETCHED_URL_LENGTH = 2048
const REVOKE_DELAY_MS = 250

const pageBase = () => document.baseURI || window.location.href

/** The page's own files (templates) are read by the page itself; the shell's HTTP client reaches remote hosts only. */
function isOwnOrigin(location) {
  try {
    return new URL(location, pageBase()).origin === new URL(pageBase()).origin
  } catch {
    return false
  }
}

async function fetchOwn(location) {
  const response = await fetch(new URL(location, pageBase()))
  if (!response.ok) throw new Error(`文件下载失败（${response.status}）`)
  return new Uint8Array(await response.arrayBuffer())
}

async function saveInShell(location, fileName) {
  const path = await saveDialog(fileName)
  if (!path) return
  const bytes = isOwnOrigin(location) ? await fetchOwn(location) : await fetchBytes(String(location))
  await writeFile(path, bytes)
}

async function saveInBrowser(location, fileName) {
  let href = location
  let objectUrl = ''
  if (location instanceof Blob) {
    href = objectUrl = URL.createObjectURL(location)
  } else if (typeof location === 'string' && location.startsWith('http') && location.length < MAX_FETCHED_URL_LENGTH) {
    const response = await fetch(location)
    if (!response.ok) throw new Error(`文件下载失败（${response.status}）`)
    href = objectUrl = URL.createObjectURL(await response.blob())
  }
  const link = document.createElement('a')
  link.href = href
  link.download = fileName
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  if (objectUrl) setTimeout(() => URL.revokeObjectURL(objectUrl), REVOKE_DELAY_MS)
}

/** Saves `location` under `fileName`; returns when saved or when the user cancels the dialog. */
export function downloadUrl(location, fileName) {
  return inShell() ? saveInShell(location, fileName) : saveInBrowser(location, fileName)
}

export async function urlToDataUrl(location) {
  try {
    const response = await fetch(location)
    if (!response.ok) throw new Error(`HTTP ${response.status}`)
    const type = response.headers.get('content-type') || 'application/octet-stream'
    return `data:${type};base64,${toBase64(new Uint8Array(await response.arrayBuffer()))}`
  } catch (error) {
    throw new Error(`图片获取失败: ${error?.message ?? error}`)
  }
}

export function blobToFile(bytes, fileName) {
  return new File([bytes], fileName, { type: 'application/pdf', lastModified: Date.now() })
}
