// The utility classes that run along a scale, written out from it when the page is built or served:
// spacing (margin and padding whole, per side and per axis), grid columns, flex weights, z-index
// helpers and the entry animations. The other utility classes stand in src/styles/utilities.css;
// the page imports these as "virtual:utility-scales.css".
const ID = 'virtual:utility-scales.css'

const SPACING = {
  margin: { xs: 5, sm: 10, '': 15, lg: 20, xl: 25, big: 50 },
  padding: { xxs: 2, xs: 5, sm: 10, '': 15, lg: 20, xl: 25 },
}
// Class infix → the sides it sets ('' for the whole box).
const SIDES = { '': [''], top: ['top'], right: ['right'], bottom: ['bottom'], left: ['left'], lr: ['left', 'right'], tb: ['top', 'bottom'] }
const COLUMNS = 10
const FLEX_WEIGHTS = 5
const Z_INDEXES = [10, 20, 50, 100, 200]
const ANIMATION_STEPS = 12

const join = (...parts) => parts.filter(Boolean).join('-')
const rule = (name, body) => `.${name} { ${body} }`

function spacing(property, scale) {
  const rules = []
  for (const [infix, sides] of Object.entries(SIDES)) {
    for (const [size, px] of Object.entries(scale)) {
      rules.push(rule(join(property, infix, size), sides.map((side) => `${join(property, side)}: ${px}px;`).join(' ')))
    }
    if (!infix) rules.push(rule(`${property}-0`, `${property}: 0;`))
  }
  return rules
}

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i)

export function utilityScalesCss() {
  return [
    ...spacing('margin', SPACING.margin),
    ...spacing('padding', SPACING.padding),
    ...range(1, FLEX_WEIGHTS).map((n) => rule(`flex${n}`, `flex: ${n}; min-width: 0;`)),
    ...range(1, COLUMNS).map((n) => rule(`col-${n}`, `grid-template-columns: repeat(${n}, minmax(0, 1fr));`)),
    ...Z_INDEXES.map((z) => rule(`z-index-${z}`, `z-index: ${z};`)),
    '@keyframes fade-up { from { opacity: 0; transform: translateY(60px); } to { opacity: 1; transform: translateY(0); } }',
    ...range(0, ANIMATION_STEPS).map((n) => rule(`animated-fade-up-${n}`, `opacity: 0; animation: fade-up 0.5s ${(n / 10).toFixed(1)}s forwards;`)),
  ].join('\n')
}

export function utilityScales() {
  return {
    name: 'vendalo:utility-scales',
    resolveId: (id) => (id === ID ? `\0${ID}` : undefined),
    load: (id) => (id === `\0${ID}` ? utilityScalesCss() : undefined),
  }
}
