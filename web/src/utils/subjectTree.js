// Income and expense subjects as the pages hold them: the cached tree, lookups, the picker's
// options, and the standard subjects offered for import.

/** The cache keeps every top-level subject, but below it only enabled ones. */
export function keepEnabledChildren(tree = []) {
  const prune = (node) => {
    if (!Array.isArray(node.children)) return { ...node }
    const children = node.children.filter((child) => child.state === 1).map(prune)
    return { ...node, children }
  }
  return tree.map(prune)
}

function* walk(tree = []) {
  for (const node of tree) {
    yield node
    if (Array.isArray(node.children)) yield* walk(node.children)
  }
}

/** Codes of every subject in the tree, at every level. */
export const subjectCodes = (tree) => [...walk(tree)].map((node) => node.code)

/** The subject with this id anywhere in the tree, or undefined. */
export const findSubjectIn = (tree, id) => [...walk(tree)].find((node) => node._id === id)

/** The picker's options: top-level subjects of one direction, with their cached children. */
export const subjectOptions = (tree = [], direction = 'credit') => tree.filter((node) => node.direction === direction)

const CATEGORY = '损益类'
// [code, name, direction]
const STANDARD = [
  ['6301', '其他收入', 'credit'],
  ['6601', '销售费用', 'debit'],
  ['660101', '优惠', 'debit'],
  ['660102', '刷卡手续费', 'debit'],
  ['660103', '陈列费', 'debit'],
  ['660104', '油费', 'debit'],
  ['660105', '车辆费', 'debit'],
  ['660106', '用餐费', 'debit'],
  ['660107', '运费', 'debit'],
  ['660114', '包装费', 'debit'],
  ['660115', '展览/广告费', 'debit'],
  ['660116', '商品维修费', 'debit'],
  ['660118', '运输费', 'debit'],
  ['660120', '折旧费', 'debit'],
  ['660199', '其他', 'debit'],
  ['6602', '管理费用', 'debit'],
  ['660201', '办公费', 'debit'],
  ['660202', '房租', 'debit'],
  ['660203', '物业管理费', 'debit'],
  ['660204', '水电费', 'debit'],
  ['660205', '交际应酬费', 'debit'],
  ['660206', '市内交通费', 'debit'],
  ['660207', '差旅费', 'debit'],
  ['660208', '通讯费', 'debit'],
  ['660209', '工资', 'debit'],
  ['660210', '保险金', 'debit'],
  ['660211', '福利费', 'debit'],
  ['660225', '折旧费', 'debit'],
  ['6603', '财务费用', 'debit'],
  ['660301', '汇兑损益', 'debit'],
  ['660302', '利息', 'debit'],
  ['660303', '手续费', 'debit'],
  ['660399', '其他', 'debit'],
]
export const STANDARD_SUBJECTS = STANDARD.map(([code, name, direction]) => ({ code, name, direction, category: CATEGORY }))
export const STANDARD_TOP_CODES = ['6301', '6601', '6602', '6603']

/** The offered top-level subjects, each with every standard subject its code extends. */
export const standardTree = (topCodes = STANDARD_TOP_CODES) =>
  STANDARD_SUBJECTS.filter((s) => topCodes.includes(s.code)).map((top) => {
    const children = STANDARD_SUBJECTS.filter((s) => s.code.length > top.code.length && s.code.startsWith(top.code))
    return children.length ? { ...top, children } : { ...top }
  })

/**
 * The standard subjects the import dialog's ticks stand for. The table may report only the ticked
 * children of a branch; a branch whose children are all ticked counts as ticked itself.
 */
export function tickedSubjects(keys = [], topCodes = STANDARD_TOP_CODES) {
  const ticked = new Set(keys)
  for (const top of standardTree(topCodes))
    if (top.children?.length && top.children.every((child) => ticked.has(child.code))) ticked.add(top.code)
  return STANDARD_SUBJECTS.filter((s) => ticked.has(s.code))
}

/** What the import sends for the ticked subjects: only codes not present yet, all at the top. */
export const importDatas = (ticked = [], presentCodes = []) => {
  const present = new Set(presentCodes)
  return ticked
    .filter((s) => !present.has(s.code))
    .map((s) => ({ name: s.name, code: s.code, direction: s.direction, pid: '', state: 1, remark: '' }))
}
