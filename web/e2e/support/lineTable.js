// Driving the order line table of a document form through the methods it exposes, as a caller of
// the table would.
import assert from 'node:assert/strict'

// Calls a method the mounted order line table exposes (found through the application's component
// tree) and hands back its answer as plain data.
export function lineTableCall(page, method, ...args) {
  return page.evaluate(
    async ({ method, args }) => {
      const find = (vnode) => {
        if (!vnode || typeof vnode !== 'object') return null
        const instance = vnode.component
        if (instance) {
          const name = instance.type?.name ?? instance.type?.__name
          if (name === 'QzOrdersGoodsTable' && instance.exposed) return instance.exposed
          return find(instance.subTree)
        }
        if (vnode.suspense) return find(vnode.suspense.activeBranch)
        for (const child of Array.isArray(vnode.children) ? vnode.children : []) {
          const found = find(child)
          if (found) return found
        }
        return null
      }
      const table = find(document.querySelector('#app')._vnode)
      if (!table) throw new Error('no line table on the page')
      return JSON.parse(JSON.stringify((await table[method](...args)) ?? null))
    },
    { method, args },
  )
}

export async function waitForLines(page, count) {
  const lines = () => lineTableCall(page, 'getListData')
  for (let tries = 0; tries < 100; tries += 1) {
    if ((await lines()).length === count) return
    await page.waitForTimeout(100)
  }
  assert.equal((await lines()).length, count, 'lines in the table')
}

/** Adds goods as the pickers hand them over (`kind` "" for a plain line, "return", "exchange"). */
export async function addPicked(page, goods, kind, quantity, gift = false) {
  const picked = { ...goods, sku_id: '', spec: '', goods_num: quantity, gift, img: '', code: goods.code, name: goods.name, unit: goods.unit }
  await lineTableCall(page, 'addPickedGoods', [picked], kind)
}
