// Shaping trees of records (departments, groups, categories) for tree tables and pickers.

/** Every key of the tree, for expanding all rows. */
export const allKeys = (nodes) => (nodes ?? []).flatMap((node) => [node._id, ...allKeys(node.children)])

/** Leaves lose their empty child list, so the table shows no expander on them. */
export const withoutEmptyChildren = (nodes) =>
  (nodes ?? []).map(({ children, ...node }) => (children?.length ? { ...node, children: withoutEmptyChildren(children) } : node))

/**
 * The departments whose name holds `keyword` and whose state is `state` (when given), with their
 * ancestors so each stays in its place; without filters the tree as it is.
 */
export function narrowTree(nodes, { keyword = '', state } = {}) {
  const filtering = Boolean(keyword) || (state !== undefined && state !== '')
  if (!filtering) return nodes
  const matches = (node) => node.name?.includes(keyword) && (state === undefined || state === '' || node.state === state)
  const walk = (list) =>
    list.flatMap((node) => {
      const children = walk(node.children ?? [])
      if (matches(node)) return [{ ...node, ...(children.length ? { children } : {}) }]
      return children.length ? [{ ...node, children }] : []
    })
  return walk(nodes ?? [])
}
