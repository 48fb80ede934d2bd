import { UAParser } from 'ua-parser-js'

const EXTERNAL_PATH = /^(https?:|mailto:|tel:)/

export function isExternal(path) {
  return EXTERNAL_PATH.test(path ?? '')
}

/** Name of the first option whose `key` equals `value` strictly; empty when none. */
export function getTypeName(options, value, key = 'value') {
  return getTypeField(options, value, key, 'name')
}

export function getTypeField(options, value, key = 'value', field = 'name') {
  const option = (options ?? []).find((item) => item[key] === value)
  return option ? option[field] : ''
}

export function maskPhone(text) {
  if (text === null || text === undefined || text === '') return ''
  const value = String(text)
  return /^\d{11}$/.test(value) ? `${value.slice(0, 3)}****${value.slice(7)}` : value
}

export function randomHex(length = 10) {
  const words = crypto.getRandomValues(new Uint32Array(length))
  return Array.from(words, (word) => word.toString(16))
    .join('')
    .slice(0, length)
}

export function newUuid() {
  if (globalThis.crypto?.randomUUID) return crypto.randomUUID()
  const bytes = new Uint8Array(16)
  if (globalThis.crypto?.getRandomValues) crypto.getRandomValues(bytes)
  else bytes.forEach((_, i) => (bytes[i] = Math.floor(Math.random() * 256)))
  bytes[6] = (bytes[6] & 0x0f) | 0x40
  bytes[8] = (bytes[8] & 0x3f) | 0x80
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`
}

const DEVICE_ID_KEY = '__DC_STAT_UUID'

function deviceId() {
  let id = localStorage.getItem(DEVICE_ID_KEY)
  if (!id) {
    const digits = crypto.getRandomValues(new Uint8Array(20))
    id = Array.from(digits, (d) => d % 10).join('')
    localStorage.setItem(DEVICE_ID_KEY, id)
  }
  return id
}

export function getDeviceInfo() {
  const { browser, cpu, device, os } = new UAParser(navigator.userAgent).getResult()
  return { browser, cpu, device, os, deviceId: deviceId() }
}

export function cloneData(value) {
  if (Array.isArray(value)) return value.map(cloneData)
  if (value && Object.getPrototypeOf(value) === Object.prototype) {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, cloneData(v)]))
  }
  return value
}

export function getFileExt(name) {
  const text = name ?? ''
  const dot = text.lastIndexOf('.')
  return dot < 0 ? '' : text.slice(dot)
}

export function isMobileDevice() {
  return /Android|webOS|iPhone|iPad|iPod|BlackBerry|IEMobile|Opera Mini|Mobile/i.test(navigator.userAgent)
}

/** Inside the desktop shell the bridge object is injected before any script runs. */
export function isDesktopShell() {
  return typeof window !== 'undefined' && Boolean(window.shellBridge)
}

/** Keeps the nodes that pass, level by level; a failing node takes its subtree with it. */
export function filterTreeNodes(nodes, test) {
  return (nodes ?? [])
    .filter((node) => test(node))
    .map((node) => (Array.isArray(node.children) ? { ...node, children: filterTreeNodes(node.children, test) } : { ...node }))
}

export function toRouteName(path) {
  if (!path || isExternal(path)) return ''
  const camel = path.replace(/[^A-Za-z0-9]+([A-Za-z0-9])/g, (_, c) => c.toUpperCase()).replace(/[^A-Za-z0-9]/g, '')
  return camel.charAt(0).toUpperCase() + camel.slice(1)
}

export function cartesian(lists) {
  return (lists ?? []).reduce((combos, list) => combos.flatMap((combo) => list.map((item) => [...combo, item])), [[]])
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

// The clipboard text as it is: escaping belongs where a text is rendered as HTML, or a pasted
// "A&B" would be stored as "A&amp;B".
export async function readClipboard() {
  try {
    return await navigator.clipboard.readText()
  } catch {
    return undefined
  }
}
