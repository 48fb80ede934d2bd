// The date part, the rule in words and an example number of a numbering rule, as the rule
// dialog shows them. The server issues numbers the same way.
import dayjs from 'dayjs'

export const DATE_TOKENS = ['YYYY', 'MM', 'DD', 'HH', 'mm', 'ss']

/** The ticked tokens in their fixed order, whatever order they were ticked in. */
export const ruleOf = (ticked) => DATE_TOKENS.filter((token) => ticked.includes(token)).join('')

/** The tokens a stored rule holds. */
export const tokensOf = (rule) => DATE_TOKENS.filter((token) => (rule ?? '').includes(token))

export function descOf({ prefix, rule, setNum }) {
  return `{${prefix ?? ''}}${rule ? `{${rule}}` : ''}{${'#'.repeat(Number(setNum) || 0)}}`
}

/** Prefix, today in the rule's format, and the first number padded to the width, never cut. */
export function exampleOf({ prefix, rule, setNum, initSeqNo }, now = new Date()) {
  const first = String(Number(initSeqNo) || 1).padStart(Number(setNum) || 0, '0')
  return `${prefix ?? ''}${rule ? dayjs(now).format(rule) : ''}${first}`
}
