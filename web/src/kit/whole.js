// The whole component kit and its icons, loaded as a chunk of its own once the first screen
// shows. Parts the first screen registered already are skipped, so nothing registers twice.
import ArcoVue, { Card, Table } from '@arco-design/web-vue'
import ArcoVueIcon from '@arco-design/web-vue/es/icon'

export function installWholeKit(app, installed) {
  Card.props.bordered.default = false
  // A table's scrollbars stay in sight on a track of their own, below the last row: the kit's own
  // showed only under the pointer, over the last row, and columns past the page's width went unseen.
  Table.props.scrollbar.default = () => ({ type: 'track' })
  // The kit's installers call `use` once per part: pass on only the parts not yet installed.
  const target = Object.create(app)
  target.use = (part, options) => {
    if (!installed.has(part)) app.use(part, options)
    return target
  }
  ArcoVue.install(target)
  ArcoVueIcon.install(target)
}
