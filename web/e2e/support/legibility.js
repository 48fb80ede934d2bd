// Whether a page reads whole at the window's size, judged from the geometry of what it draws, and
// the walk over every page of the menu the signed-in member sees.
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { REPO } from './cloud.js'

/**
 * What keeps the page's tables and menus from being read; [] when nothing does.
 * - cut: text overflows a box that clips it. A body cell may end in an ellipsis that shows the whole
 *   text on hover (a title, or the kit's tooltip) once it shows four characters; a title or a menu
 *   entry may not.
 * - broken: a title, or a text narrower than four characters, runs over lines; or a word, number
 *   or code is split between two lines.
 * - spilled: something reaches out of its cell, over its neighbour.
 * - hidden: a cell lies under a fixed column or past the table's edge while no horizontal
 *   scrollbar is in sight (without hovering) to bring it out.
 * - out of sight: a cell of a column named in `inView` is not whole on screen as the page opens,
 *   from its left edge to its right (rows scrolled out of the table's height are not judged).
 * - too wide: the page reaches past the window's sides (checked with `scope` 'body').
 * `scope` narrows the check to the tables inside one element (a CSS selector).
 */
export function legibilityProblems(page, { scope = 'body', inView = [] } = {}) {
  return page.evaluate(
    ({ scope, inView }) => {
      const problems = []
      const shown = (el) => el.checkVisibility({ opacityProperty: true, visibilityProperty: true }) && el.getBoundingClientRect().width > 0
      const em = (el) => parseFloat(getComputedStyle(el).fontSize)
      const labelOf = (el) => {
        const input = el.querySelector('input')
        return (el.textContent.trim() || input?.value || input?.placeholder || '').slice(0, 24)
      }
      // The ellipsis shows only where the text itself overflows, not a box holding it.
      const endsInEllipsis = (el) =>
        getComputedStyle(el).textOverflow === 'ellipsis' && [...el.querySelectorAll('*')].every((inner) => getComputedStyle(inner).display === 'inline')
      const wholeOnHover = (el) => el.closest('[title], .arco-auto-tooltip')
      const textNodes = (el) => {
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT)
        const nodes = []
        while (walker.nextNode()) if (walker.currentNode.textContent.trim()) nodes.push(walker.currentNode)
        return nodes
      }
      const textBox = (node) => {
        const range = document.createRange()
        range.selectNodeContents(node)
        return range.getBoundingClientRect()
      }
      const clips = (el) => getComputedStyle(el).overflowX !== 'visible' && getComputedStyle(el).display !== 'inline'
      const clipperOf = (node) => {
        let el = node.parentElement
        while (el && !clips(el)) el = el.parentElement
        return el
      }
      // Text reaching past the box that clips it (by any fraction: the kit then draws its ellipsis).
      // An input's value is not in the page's text.
      const overflows = (el) => {
        if (!clips(el)) return false
        if (el.tagName === 'INPUT') return el.scrollWidth > el.clientWidth
        const left = el.getBoundingClientRect().left + el.clientLeft
        const right = left + el.clientWidth
        const past = (box) => box.width > 0 && (box.right > right + 0.5 || box.left < left - 0.5)
        // Its own text, and the boxes inside it that do their own clipping.
        const texts = textNodes(el).filter((node) => clipperOf(node) === el)
        const boxes = [...el.querySelectorAll('*')].filter((inner) => clips(inner) && clipperOf(inner) === el)
        return texts.some((node) => past(textBox(node))) || boxes.some((inner) => past(inner.getBoundingClientRect()))
      }
      const clipped = (el, strict) => overflows(el) && (strict || !(endsInEllipsis(el) && wholeOnHover(el) && el.clientWidth >= 4 * em(el)))
      const lineTops = (node) => {
        const range = document.createRange()
        range.selectNodeContents(node)
        return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top / 4)))
      }
      const WORD = /[\w.,:%¥+\-/()#×]/
      const brokenInWord = (node) => {
        const text = node.textContent
        const range = document.createRange()
        let previousTop = null
        for (let i = 0; i < text.length; i++) {
          range.setStart(node, i)
          range.setEnd(node, i + 1)
          const rect = range.getClientRects()[0]
          if (!rect) continue
          if (previousTop !== null && rect.top > previousTop + 2 && WORD.test(text[i]) && WORD.test(text[i - 1])) return true
          previousTop = rect.top
        }
        return false
      }
      const isFixed = (cell) => /col-fixed-(left|right)/.test(cell.className)
      // What of a box the boxes around it and the window leave to be seen.
      const seenPart = (el) => {
        let { left, right, top, bottom } = el.getBoundingClientRect()
        for (let up = el.parentElement; up; up = up.parentElement) {
          if (getComputedStyle(up).overflow === 'visible') continue
          const r = up.getBoundingClientRect()
          ;[left, right, top, bottom] = [Math.max(left, r.left), Math.min(right, r.right), Math.max(top, r.top), Math.min(bottom, r.bottom)]
        }
        ;[right, bottom] = [Math.min(right, window.innerWidth), Math.min(bottom, window.innerHeight)]
        return { top, bottom, width: Math.max(right - left, 0), height: Math.max(bottom - top, 0) }
      }
      // A scrollbar in sight: the kit's track with its thumb whole, or the browser's own taking room
      // below the rows.
      const scrollbarShown = (table) =>
        [...table.querySelectorAll('.arco-scrollbar-track-direction-horizontal .arco-scrollbar-thumb-bar')].some(
          (thumb) => shown(thumb) && seenPart(thumb).height >= thumb.getBoundingClientRect().height - 0.5,
        ) ||
        [...table.querySelectorAll('*')].some((el) => {
          const style = getComputedStyle(el)
          return ['auto', 'scroll'].includes(style.overflowX) && el.scrollWidth > el.clientWidth && el.offsetHeight - el.clientHeight >= 8 && style.scrollbarWidth !== 'none'
        })

      // Its whole width in sight, clear of the fixed columns, and nothing over its middle (a row
      // scrolled out of the table's height is not judged).
      const wholeInSight = (cell, fixedBoxes) => {
        const box = cell.getBoundingClientRect()
        const seen = seenPart(cell)
        if (!seen.height) return true
        const under = !isFixed(cell) && fixedBoxes.some((f) => box.right > f.left + 1 && box.left < f.right - 1)
        const hit = document.elementFromPoint(box.left + box.width / 2, (seen.top + seen.bottom) / 2)
        return seen.width >= box.width - 1 && !under && hit && cell.contains(hit)
      }

      function checkCell(cell, { table, name, fixedBoxes, scrolls, heads }) {
        const text = labelOf(cell)
        const header = cell.tagName === 'TH'
        const where = `[${name}] ${header ? '标题' : '单元格'}「${text}」`
        const box = cell.getBoundingClientRect()
        if (!isFixed(cell) && text && !scrolls) {
          const frame = table.getBoundingClientRect()
          const under = fixedBoxes.some((f) => box.right > f.left + 1 && box.left < f.right - 1)
          if (under || box.right > frame.right + 1 || box.left < frame.left - 1) problems.push(`${where}: hidden with no scrollbar in sight`)
        }
        if (text && inView.includes(heads[cell.cellIndex]) && !wholeInSight(cell, fixedBoxes)) problems.push(`${where}: out of sight`)
        const inside = [cell, ...cell.querySelectorAll('*')].filter(shown)
        if (inside.some((el) => clipped(el, header))) problems.push(`${where}: cut`)
        // What a box inside the cell clips is judged as cut, not as spilled.
        const clippedWithin = (el) => {
          for (let up = el.parentElement; up && up !== cell; up = up.parentElement) if (getComputedStyle(up).overflowX !== 'visible') return true
          return false
        }
        const spilled = inside.some((el) => {
          const r = el.getBoundingClientRect()
          return r.height > 0 && (r.right > box.right + 1 || r.left < box.left - 1) && !clippedWithin(el)
        })
        if (spilled) problems.push(`${where}: spills out of its cell`)
        const broken = textNodes(cell).some((node) => {
          if (lineTops(node).size < 2) return false
          const holder = node.parentElement
          return header || holder.getBoundingClientRect().width < 4 * em(holder) || brokenInWord(node)
        })
        if (broken) problems.push(`${where}: broken over lines`)
      }

      const root = document.querySelector(scope)
      // A table off the window's sides sits in a tab not shown.
      const onScreen = (el) => el.getBoundingClientRect().right > 0 && el.getBoundingClientRect().left < window.innerWidth
      for (const table of root?.querySelectorAll('.arco-table') ?? []) {
        if (!shown(table) || !onScreen(table)) continue
        const heads = [...([...table.querySelectorAll('thead tr')].at(-1)?.children ?? [])].map((th) => th.textContent.trim())
        const name = heads.filter(Boolean).slice(0, 3).join('/')
        const scrolls = scrollbarShown(table)
        for (const row of table.querySelectorAll('tr')) {
          const cells = [...row.children].filter(shown)
          const fixedBoxes = cells.filter(isFixed).map((cell) => cell.getBoundingClientRect())
          for (const cell of cells) checkCell(cell, { table, name, fixedBoxes, scrolls, heads })
        }
      }
      if (scope === 'body') {
        const view = document.querySelector('.app-main')
        const past = Math.max(view.scrollWidth - view.clientWidth, ...[...view.children].map((el) => Math.ceil(el.getBoundingClientRect().right - window.innerWidth)))
        if (past > 0) problems.push(`页面: too wide, ${past} px past the window`)
        for (const item of document.querySelectorAll('.arco-menu-item, .arco-menu-inline-header')) {
          if (shown(item) && [item, ...item.querySelectorAll('*')].some((el) => shown(el) && clipped(el, true))) problems.push(`菜单「${labelOf(item)}」: cut`)
        }
      }
      return [...new Set(problems)]
    },
    { scope, inView },
  )
}

/**
 * Pages change without their fade (the member's own setting "页面动画"), so that a walk over every
 * page does not wait out two fades a page. Takes effect on the next load.
 */
export function withoutPageFades(page) {
  return page.evaluate(() => {
    const app = JSON.parse(localStorage.getItem('app') || '{}')
    localStorage.setItem('app', JSON.stringify({ ...app, animateVisible: false }))
  })
}

// Counts the page's requests in flight, so a step can wait until what it started has answered.
export function trackRequests(page) {
  let open = 0
  page.on('request', () => open++)
  const done = () => open--
  page.on('requestfinished', done)
  page.on('requestfailed', done)
  return () => open
}

// The page has answered everything it asked, drawn the answer and ended its fades (a loading mask's);
// the menu's and the tabs' colour changes are not waited for.
async function settled(page, openRequests) {
  const frames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
  for (let quietChecks = 0; quietChecks < 2; ) {
    await frames()
    quietChecks = openRequests() === 0 ? quietChecks + 1 : 0
  }
  await page.waitForFunction(
    () => !document.querySelector('.arco-spin-loading') && document.querySelector('.app-main').getAnimations({ subtree: true }).every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity),
  )
}

const SIDE_BAR = '.asider__menu--bar .arco-menu-item'
const SECOND_LEVEL = '.arco-menu-light'

/**
 * Opens every page of the menu as a member would, by clicking its entries: each first-level entry,
 * then each entry of the second level it opens, sub-menus unfolded. Calls `visit(page, { title, path })`
 * once a page has settled.
 */
// Clicks a menu entry and waits for its page: the page shown before has left (unless the entry was
// that page's already) and the new one has answered what it asked.
async function openEntry(page, openRequests, item) {
  const shownAlready = await item.evaluate((el) => el.classList.contains('arco-menu-selected'))
  await page.evaluate(() => document.querySelector('.app-main > *')?.setAttribute('data-left', ''))
  await item.click()
  if (!shownAlready) {
    await page.waitForFunction(() => {
      const pages = document.querySelectorAll('.app-main > *')
      return pages.length === 1 && !pages[0].hasAttribute('data-left')
    })
  }
  await settled(page, openRequests)
}

export async function walkMenu(page, openRequests, visit) {
  // The home entry shows first; the member's own entries follow once his routes are in.
  await page.locator(SIDE_BAR).nth(1).waitFor()
  const firsts = await page.locator(SIDE_BAR).allInnerTexts()
  for (const first of firsts) {
    await openEntry(page, openRequests, page.locator(SIDE_BAR).filter({ hasText: first }))
    const second = page.locator(SECOND_LEVEL)
    const entries = (await second.count()) ? (await second.locator('.arco-menu-item').allInnerTexts()).map((text) => text.trim()) : []
    if (!entries.length) await visit(page, { title: first.trim(), path: new URL(page.url()).hash.slice(1) })
    for (const entry of entries) {
      const item = second.locator('.arco-menu-item').filter({ hasText: new RegExp(`^\\s*${entry}\\s*$`) })
      // An entry of a folded sub-menu shows once its header is clicked.
      if (!(await item.isVisible())) {
        const folded = second.locator('.arco-menu-inline').filter({ has: page.locator('.arco-menu-item', { hasText: entry }) })
        await folded.locator('.arco-menu-inline-header').click()
        await item.waitFor()
      }
      await openEntry(page, openRequests, item)
      await visit(page, { title: `${first.trim()}-${entry}`, path: new URL(page.url()).hash.slice(1).split('?')[0] })
    }
  }
}

const ARTIFACTS = join(REPO, 'web/e2e/artifacts')

/** Keeps what the window shows (1280×800, not the whole page) as `folder/name.png` under the artifacts. */
export async function keepView(page, folder, name) {
  await mkdir(join(ARTIFACTS, folder), { recursive: true })
  await page.screenshot({ path: join(ARTIFACTS, folder, `${name}.png`) })
}
