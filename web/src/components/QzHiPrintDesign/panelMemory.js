// Where a designer panel was left and whether it was folded, kept in browser storage under
// "hiprint_panel_pos_<name>" (JSON of left and top, in px) and "hiprint_panel_collapsed_<name>"
// ("true" or "false"). Anything unreadable counts as nothing remembered.
export function panelMemory(name) {
  const positionKey = `hiprint_panel_pos_${name}`
  const foldedKey = `hiprint_panel_collapsed_${name}`
  return {
    position() {
      try {
        const { left, top } = JSON.parse(localStorage.getItem(positionKey) ?? 'null') ?? {}
        return Number.isFinite(left) && Number.isFinite(top) ? { left, top } : null
      } catch {
        return null
      }
    },
    savePosition({ left, top }) {
      localStorage.setItem(positionKey, JSON.stringify({ left, top }))
    },
    folded: () => localStorage.getItem(foldedKey) === 'true',
    saveFolded(folded) {
      localStorage.setItem(foldedKey, folded ? 'true' : 'false')
    },
  }
}
