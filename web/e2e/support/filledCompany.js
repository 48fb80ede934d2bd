// A record on every list of the menu, made through the back end's actions as the pages would make
// them, with the long names, remarks and sums that test a column's width: what a company that has
// worked a while shows a clerk.
import assert from 'node:assert/strict'
import { callAction, rowsOf } from './actions.js'

export const LONG = {
  customer: '青岛市黄岛区长江中路好又多连锁超市有限公司',
  supplier: '山东省青岛市崂山区啤酒饮料批发总代理有限公司',
  goods: '青岛啤酒经典1903系列500ml×12罐装整箱',
  code: 'SP0000000012',
  remark: '请于周五下午三点前送达，到店后联系仓库王主管验货签收，发票随货同行',
  warehouse: '城北二号冷链中转仓库',
  account: '工行市南支行基本户',
  member: '欧阳青青',
  mobile: '13912345678',
  telephone: '0532-88886666',
  address: '长江中路288号好又多超市后门卸货区',
  regions: ['山东省', '青岛市', '黄岛区'],
}

const DAY = 86400000

// The action's answer data; fails the flow with the server's message when it refused.
async function made(page, action, data) {
  const answer = await callAction(page, action, data)
  assert.equal(answer?.code, 0, `${action}: ${JSON.stringify(answer)}`)
  return answer.data
}

const idOf = (data) => (typeof data === 'string' ? data : data?._id)

async function goods(page, { name, code, trace_type = 0, price = 1234567 }) {
  const prices = { price, bid_price: Math.round(price * 0.6), market_price: price, min_price: 0 }
  const data = {
    name,
    code,
    unit: '瓶',
    unit_list: [{ unit: '瓶', scale: 1 }, { unit: '箱', scale: 12, desc: '(=12瓶)' }],
    sku_datas: [{ name: '', unit: '瓶', scale: 1, ...prices }],
    state: 1,
    trace_type,
    remark: LONG.remark,
    ...prices,
  }
  await made(page, 'goods/index/saveGoods', { goodsId: '', data, version: 'v2' })
  const [row] = rowsOf(await callAction(page, 'goods/index/listGoods', { keyword: code, pageNo: 1, pageSize: 5 }))
  assert.ok(row, `goods ${code} listed`)
  return row
}

const line = (item, cnt, price, extra = {}) => ({
  goods_id: item._id,
  goods_name: item.name,
  goods_no: item.code,
  goods_unit: '瓶',
  goods_cnt: cnt,
  goods_price: price,
  goods_ori_price: price,
  total_money: cnt * price,
  total_ori_money: cnt * price,
  ...extra,
})

async function trade(page, folder, party, lines, { approve = true } = {}) {
  const money = lines.reduce((sum, item) => sum + item.total_money, 0)
  const data = { ...party, orders_date: Date.now(), orders_goods: lines, goods_total_money: money, goods_original_money: money, orders_total_money: money, remark: LONG.remark }
  const id = await made(page, `${folder}/saveOrders`, { ordersId: '', data })
  if (approve) await made(page, `${folder}/approvedOrders`, { ordersId: id })
  return id
}

async function catalog(page) {
  await made(page, 'goods/category/saveCategory', { id: '', data: { name: '啤酒饮料进口酒水', remark: LONG.remark } })
  await made(page, 'goods/brand/saveBrand', { id: '', data: { name: '青岛啤酒股份有限公司', remark: LONG.remark } })
  await made(page, 'goods/units/saveUnit', { id: '', data: { name: '整箱装' } })
  await made(page, 'goods/props/saveProps', { id: '', data: { name: '包装规格', values: ['500ml×12罐', '330ml×24罐整箱'] } })
  await made(page, 'system/category/saveCategory', { id: '', data: { name: '青岛市区大型连锁超市', pid: '', type: 'store', remark: LONG.remark } })
  await made(page, 'system/tag/saveTag', { tagId: '', data: { name: '月结重点客户', type: 'store', remark: LONG.remark } })
}

async function parties(page) {
  const party = { contact: '王建国', telephone: LONG.telephone, mobile: LONG.mobile, regions: LONG.regions, regioncode: '370211', address: LONG.address, remark: LONG.remark, state: 1 }
  const customer = idOf(await made(page, 'store/index/saveStore', { storeId: '', data: { name: LONG.customer, ...party } }))
  const supplier = idOf(await made(page, 'supplierv2/index/saveSupplier', { supplierId: '', version: 'v2', data: { name: LONG.supplier, ...party } }))
  return { customer, supplier, party }
}

async function stock(page, main, second, plain) {
  const batched = await goods(page, { name: `${LONG.goods}批次`, code: 'SP0000000013', trace_type: 2 })
  const serial = await goods(page, { name: `${LONG.goods}串号`, code: 'SP0000000014', trace_type: 1 })
  const now = Date.now()
  const lines = [
    line(plain, 1200, 74074),
    line(batched, 24, 74074, { trace_type: 2, bnlist: [{ bn: 'PC20260101A', quantity: 24, prod_date: now, expire_date: now + 20 * DAY, period_num: 20 }] }),
    line(serial, 2, 74074, { trace_type: 1, snlist: [{ sn: 'SN8800012345678' }, { sn: 'SN8800012345679' }] }),
  ]
  await made(page, 'stock/orders/intoOrders', { data: { stk_type: 9, warehouse_id: main, orders_date: now, remark: LONG.remark, orders_goods: lines } })
  const transfer = await made(page, 'stock/transfer/saveOrders', {
    ordersId: '',
    data: { out_warehouse_id: main, into_warehouse_id: second, remark: LONG.remark, orders_goods: [{ goods_id: plain._id, goods_unit: '瓶', goods_cnt: 12 }] },
  })
  await made(page, 'stock/transfer/approvedOrders', { ordersId: idOf(transfer) })
  const invetak = await made(page, 'stock/invetak/saveOrders', {
    ordersId: '',
    data: { warehouse_id: main, remark: LONG.remark, orders_goods: [{ goods_id: plain._id, goods_unit: '瓶', actual_cnt: 1180 }] },
  })
  await made(page, 'stock/warning/updateGoodsWarn', { goodsId: plain._id, cateId: '', enableWarn: true, thresholdMax: 100, thresholdMin: 10 })
  return { invetak: idOf(invetak) }
}

async function finance(page, { customer, supplier }, sale, purchase, refund) {
  await made(page, 'finance/account/saveAccount', {
    id: '',
    data: { name: LONG.account, accno: '6222 0216 0201 2345 678', accbank: '中国工商银行青岛市南支行', begin_balance: 123456789, remark: LONG.remark, state: 1 },
  })
  // Documents name an account by its code.
  const accounts = rowsOf(await callAction(page, 'finance/account/listAccount', {}))
  const cash = accounts[0].code
  const bank = accounts.find((account) => account.name === LONG.account).code
  const settle = (id, money, type = 'sales') => ({ orders_id: id, orders_type: type, settle_money: money })
  const today = Date.now()
  const receipt = await made(page, 'finance/receipt/createOrders', {
    ordersId: '',
    data: { biz_type: 1, biz_id: customer, settle_type: 10, orders_date: today, account_id: bank, actual_money: 100000, discount_money: 0, orders_list: [settle(sale, 100000)], remark: LONG.remark },
  })
  await made(page, 'finance/receipt/approvedOrders', { ordersId: idOf(receipt) })
  await made(page, 'finance/payment/createOrders', {
    ordersId: '',
    data: { biz_type: 2, biz_id: supplier, settle_type: 20, orders_date: today, account_id: bank, actual_money: 100000, discount_money: 0, orders_list: [settle(purchase, 100000, 'purchase')], remark: LONG.remark },
  })
  await made(page, 'finance/chargeoff/createOrders', {
    ordersId: '',
    data: { biz_type: 1, biz_id: customer, settle_type: 101, orders_date: today, actual_money: 5000, orders_list: [settle(refund, 5000, 'sales-refund'), settle(sale, 5000)], remark: LONG.remark },
  })
  await made(page, 'finance/transfer/saveOrders', {
    ordersId: '',
    data: { account_id: bank, rec_account_id: cash, orders_date: today, rec_orders_date: today, actual_money: 12345678, fee_money: 1234, fee_paytype: 1, remark: LONG.remark },
  })
  await made(page, 'finance/subject/saveSubject', { id: '', data: { name: '废旧包装物回收收入', code: '6051', direction: 'credit', remark: LONG.remark, state: 1 } })
  const subjects = await made(page, 'finance/subject/listSubject', { type: 'incomepay', tree: false })
  const income = subjects.find((subject) => subject.code === '6051')
  await made(page, 'finance/dailyacc/createOrders', {
    ordersId: '',
    type: 'income',
    data: { settle_type: 51, orders_date: today, subject_id: income._id, subject_list: [], actual_money: 12345678, discount_money: 0, account_id: bank, biz_type: 1, biz_id: customer, remark: LONG.remark },
  })
}

async function delivery(page, { party }, sale) {
  const sender = idOf(await made(page, 'deliver/address/saveAddress', { id: '', data: { contact: '仓库王主管', mobile: LONG.mobile, telephone: LONG.telephone, address: LONG.address, regions: LONG.regions, regioncode: '370211', state: 1 } }))
  const printer = idOf(await made(page, 'system/printer/savePrinter', { id: '', version: 'v2', data: { name: '仓库一楼发货台热敏打印机', type: 'cn-print', serverUrl: 'ws://127.0.0.1:13528', remark: LONG.remark, state: 1 } }))
  await made(page, 'deliver/template/saveTemplate', {
    id: '',
    data: { name: '中通快递一联单标准版', cp_code: 'zhongtong', cp_name: '中通快递', waybill: { _id: 'zhongtong-76130', name: '一联单' }, sender_id: sender, printer_id: printer, printer_name: '仓库一楼发货台热敏打印机', printer_deviceId: 'Fake-1', remark: LONG.remark, state: 1 },
  })
  await made(page, 'deliver/orders/createOrdersByWith', { type: 'sales', datas: [{ ordersId: sale, deliverDate: Date.now(), bizInfo: { name: LONG.customer, ...party }, remark: LONG.remark }] })
}

async function administration(page) {
  await made(page, 'organization/department/save', { id: '', data: { name: '华东大区青岛销售一部', parent_id: '', remark: LONG.remark } })
  await made(page, 'organization/role/save', { id: '', data: { name: '仓库主管兼出纳', remark: LONG.remark, permissions: [] } })
  await made(page, 'organization/member/save', { id: '', data: { name: LONG.member, telephone: LONG.mobile, post: '区域销售经理', remark: LONG.remark } })
  await made(page, 'system/dict/saveDict', { id: '', data: { name: '客户来源渠道', code: 'custsource', remark: LONG.remark } })
  await made(page, 'system/printer/saveTemplate', {
    id: '',
    data: {
      name: '销售单A4横版签收',
      remark: LONG.remark,
      orders_type: ['sales', 'sales-refund'],
      state: 1,
      type: 'standard',
      size_type: 'a4',
      data: { panels: [{ width: 210, height: 297, printElements: [] }] },
    },
  })
}

/** Fills the signed-in company's lists; answers the stock-taking left open for editing. */
export async function fillEveryList(page) {
  const warehouses = (await callAction(page, 'stock/warehouse/list', {})).data
  const main = warehouses[0]._id
  await made(page, 'stock/warehouse/save', { id: '', data: { name: LONG.warehouse, state: 1, remark: LONG.remark } })
  const second = (await callAction(page, 'stock/warehouse/list', {})).data.find((row) => row.name === LONG.warehouse)._id
  await catalog(page)
  const sides = await parties(page)
  const plain = await goods(page, { name: LONG.goods, code: LONG.code })
  const { invetak } = await stock(page, main, second, plain)
  const store = { store_id: sides.customer }
  const sale = await trade(page, 'sales/orders', store, [line(plain, 1200, 1234567)])
  await made(page, 'sales/orders/applyStockOrders', { ordersId: sale, warehouseId: main })
  await trade(page, 'sales/orders', store, [line(plain, 2, 1234567)], { approve: false })
  const refund = await trade(page, 'sales/refund', store, [line(plain, 1, 1234567)])
  const purchase = await trade(page, 'purchase/orders', { supplier_id: sides.supplier }, [line(plain, 1200, 740740)])
  await trade(page, 'purchase/refund', { supplier_id: sides.supplier }, [line(plain, 1, 740740)])
  await finance(page, sides, sale, purchase, refund)
  await delivery(page, sides, sale)
  await administration(page)
  return { invetak, sale }
}
