// The designer's element palette, in groups: common elements, the platform's document fields,
// drawing aids, composites and custom ones. Each item is an element type of the print designer
// library (tid, title, type, preset options with the default size in pt); the palette is
// registered with the library as one provider. Formatters are `$utils` calls, as in any template.
import { appConfig } from '@/utils/request/appConfig'

export const PALETTE_MODULE = 'vendalo'

const SHAPE = { width: 90, height: 90 }

// Outline drawings the library has no element for, as pictures.
function svgShape(body) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" preserveAspectRatio="none"><g fill="none" stroke="#000" stroke-width="2">${body}</g></svg>`
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`
}

function polygonPoints(sides, inner = 0) {
  const points = []
  const count = inner ? sides * 2 : sides
  for (let i = 0; i < count; i++) {
    const radius = inner && i % 2 ? inner : 48
    const angle = -Math.PI / 2 + (i * 2 * Math.PI) / count
    points.push(`${(50 + radius * Math.cos(angle)).toFixed(1)},${(50 + radius * Math.sin(angle)).toFixed(1)}`)
  }
  return points.join(' ')
}

const shape = (key, title, body) => ({ tid: `${PALETTE_MODULE}.${key}`, title, type: 'image', options: { ...SHAPE, src: svgShape(body), fit: 'fill' } })

const item = (key, title, type, options = {}, extra = {}) => ({ tid: `${PALETTE_MODULE}.${key}`, title, type, ...extra, options: { title, ...options } })

const field = (key, title, path, options = {}) => item(key, title, 'text', { field: path, width: 160, height: 9.75, ...options }, { field: path })

const GOODS_COLUMNS = [
  ['名称', 'goods_name', 110],
  ['编号', 'goods_no', 70],
  ['规格', 'goods_spec', 60],
  ['单位', 'goods_unit', 40],
  ['数量', 'goods_cnt', 50],
  ['单价', 'goods_price', 60],
  ['金额', 'total_money', 70],
  ['备注', 'remark', 90],
]

const columnsOf = (list) => [list.map(([title, key, width]) => ({ title, field: key, width, align: 'center', checked: true, columnId: key }))]

export const PALETTE = [
  {
    name: '常规',
    items: [
      item('text', '文本', 'text', { width: 120, height: 9.75 }),
      item('image', '图片', 'image', { width: 160, height: 60, src: appConfig.print.sampleImage }),
      item('longText', '长文本', 'longText', { width: 550, height: 42 }),
      item('html', 'HTML', 'html', { ...SHAPE }),
      item('table', '表格', 'table', { width: 550, field: 'table' }, { field: 'table', editable: true, columnDisplayEditable: true, columnTitleEditable: true, columnResizable: true, columns: columnsOf([['名称', 'goods_name', 100], ['编号', 'goods_no', 100]]) }),
      item('barcode', '条形码', 'barcode', { width: 160, height: 40 }),
      item('qrcode', '二维码', 'qrcode', { width: 100, height: 120 }),
    ],
  },
  {
    name: '平台',
    items: [
      field('ordersHeader', '单据表头', 'company.name', { width: 300, height: 27, fontSize: 18, fontWeight: 'bold', textAlign: 'center', hideTitle: true }),
      field('ordersDate', '业务日期', 'ordersDetail.orders_date', { formatter: '$utils.textFormatter("date")' }),
      field('ordersNo', '单据编号', 'ordersDetail.orders_no'),
      item(
        'ordersGoods',
        '商品表格',
        'table',
        { width: 550, field: 'ordersDetail.orders_goods', tableHeaderRepeat: 'first', tableFooterRepeat: 'last' },
        { field: 'ordersDetail.orders_goods', editable: true, columnDisplayEditable: true, columnTitleEditable: true, columnResizable: true, columns: columnsOf(GOODS_COLUMNS) },
      ),
      field('createUser', '制单人', 'ordersDetail.create_uname'),
      field('approvedUser', '审核人', 'ordersDetail.approved_uname'),
      field('printDate', '打印日期', 'ordersDetail.print_date', { formatter: '$utils.textFormatter("now")' }),
    ],
  },
  {
    name: '辅助',
    items: [
      item('hline', '横线', 'hline', { width: 90, height: 9, borderWidth: 0.75 }),
      item('vline', '竖线', 'vline', { width: 9, height: 90 }),
      item('rect', '矩形', 'rect', { ...SHAPE }),
      item('oval', '椭圆', 'oval', { ...SHAPE }),
      shape('triangle', '三角形', '<polygon points="50,2 98,98 2,98"/>'),
      shape('rhombus', '菱形', '<polygon points="50,2 98,50 50,98 2,50"/>'),
      shape('polygon', '多边形', `<polygon points="${polygonPoints(5)}"/>`),
      shape('star', '星形', `<polygon points="${polygonPoints(5, 20)}"/>`),
      item('circle', '圆形', 'oval', { ...SHAPE }),
      shape('arc', '弧形', '<path d="M2,98 A96,96 0 0 1 98,2"/>'),
      item('stamp', '专用章', 'text', {
        width: 120,
        height: 120,
        testData: '专用章',
        hideTitle: true,
        color: '#ffffff',
        backgroundColor: '#e60012',
        fontSize: 20,
        fontWeight: 'bold',
        textAlign: 'center',
        textContentVerticalAlign: 'middle',
      }),
    ],
  },
  {
    name: '复合',
    items: [
      item('labelValue', '标签+值', 'text', { title: '标签', field: 'value', width: 120, height: 120 }, { field: 'value' }),
      item('headerContent', '标题+内容', 'longText', { title: '标题', field: 'content', width: 120, height: 120 }, { field: 'content' }),
      // The library has no grouped element: the picture, with its caption as a text beside it.
      item('imageCaption', '图片+说明', 'image', { width: 120, height: 120, src: appConfig.print.sampleImage }),
    ],
  },
  {
    name: '自定义',
    items: [item('myText', '自定义文本', 'text', { width: 120, height: 9.75 }, { custom: true, customText: '自定义文本' })],
  },
]

/** The palette as a provider of element types for the library's `init`. */
export function paletteProvider(hiprint) {
  return {
    addElementTypes(context) {
      context.removePrintElementTypes(PALETTE_MODULE)
      context.addPrintElementTypes(
        PALETTE_MODULE,
        PALETTE.map((group) => new hiprint.PrintElementTypeGroup(group.name, group.items)),
      )
    },
  }
}
