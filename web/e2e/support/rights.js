// What the back end lets a member do, read from its own sources: the rule each action is registered
// with (`table.add("…", actions::anyOf({…}), Tx::…`) and the shared permission catalogue. A flow
// uses it to make a member who may only look, and to tell which controls he would be refused.
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { REPO } from './cloud.js'

const catalogue = JSON.parse(readFileSync(join(REPO, 'catalog/permissions.json'), 'utf8'))

function sources(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name)
    if (entry.isDirectory()) return entry.name === 'tests' ? [] : sources(path)
    return entry.name.endsWith('.cpp') ? [readFileSync(path, 'utf8')] : []
  })
}

/** The action table's code rules: { action, codes, writes } for each `anyOf` rule found. */
export function actionRules() {
  const rule = /table\.add\(\s*"([^"]+)",\s*actions::anyOf\(\{([^}]*)\}\),\s*Tx::(\w+)/g
  return sources(join(REPO, 'cloud/src')).flatMap((text) =>
    [...text.matchAll(rule)].map(([, action, codes, tx]) => ({ action, codes: [...codes.matchAll(/"([^"]+)"/g)].map((m) => m[1]), writes: tx !== 'Read' })),
  )
}

// Catalogue names of codes that only open a menu, a list or a report.
const LOOKING = /^(查询|管理|.*模块|.*统计|.*报表|.*欠款|欠款合计|对账单|商码追踪)$/
// Codes kept for old roles that no page asks for.
const RETIRED = /弃用|废弃/

/**
 * The codes of a member who may look at everything and change nothing: those the catalogue names for
 * looking, less any that an action writing data accepts.
 */
export function queryCodes() {
  const writing = new Set(actionRules().filter((rule) => rule.writes).flatMap((rule) => rule.codes))
  return catalogue.codes.filter(({ code, name }) => LOOKING.test(name) && !writing.has(code)).map(({ code }) => code)
}

// The pages' own words for the catalogue's acts: 修改 edits, 子级/复制/开单 add, 收款/付款/核销 make
// money documents, 设置 and 批量 change records, 改库量 the stock count, 清理 clears stock, 退货 adds
// a refund.
const PAGE_WORDS = ['修改', '子级', '复制', '开单', '收款', '付款', '核销', '设置', '批量', '改库量', '清理', '退货', '上传']

/** Words a control that does something the member holding `codes` may not do would be labelled with. */
export function refusedWords(codes) {
  const held = new Set(codes)
  const words = catalogue.codes
    .filter(({ code, name }) => !held.has(code) && !LOOKING.test(name) && !RETIRED.test(name))
    .flatMap(({ name }) => name.split('/'))
    .map((word) => word.replace(/^(单据|模板|商品页)/, ''))
  return [...new Set([...words, ...PAGE_WORDS])].filter((word) => word.length >= 2)
}
