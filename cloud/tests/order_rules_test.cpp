// The trade documents' state machine as one table: (kind, state, who, act) → new state or
// the refusal the server answers, whatever the page offers.
#include "documents/order_rules.h"

#include <gtest/gtest.h>

#include <set>

using namespace pelor::documents;

namespace {

enum Who {
  Admin,
  Maker,
  MakerCreator,
  Approver,
  Deleter,
  Completer,
  Canceller,
  CancelStock,
  CancelStockIn,
  CancelStockOut,
  Deliverer,
  Stranger,
  AllApprover
};

Actor actor(const OrderKind& kind, Who who) {
  std::set<std::string> codes;
  bool admin = who == Admin, maker = who == Maker || who == MakerCreator;
  switch (who) {
    case MakerCreator:
      codes = {kind.code("create")};
      break;
    case Approver:
      codes = {kind.code("approve")};
      break;
    case AllApprover:
      codes = {"approve-orders-all"};
      break;
    case Deleter:
      codes = {kind.code("delete")};
      break;
    case Completer:
      codes = {kind.code("complete")};
      break;
    case Canceller:
      codes = {kind.code("cancel")};
      break;
    case CancelStock:
      codes = {kind.code("cancel"), kind.applyCode};
      break;
    case CancelStockIn:
      codes = {kind.code("cancel"), "stock-into"};
      break;
    case CancelStockOut:
      codes = {kind.code("cancel"), "stock-out"};
      break;
    case Deliverer:
      codes = {"sales-orders-deliver"};
      break;
    default:
      break;
  }
  return {admin, maker, [codes](const std::vector<std::string>& any) {
            for (const auto& c : any)
              if (codes.count(c)) return true;
            return false;
          }};
}

struct Case {
  const char* kind;
  OrderAct act;
  int state;
  Who who;
  int expect;  // new state, or -1 when refused
  const char* refusal = "";
  bool linked = false;
  int prev = 0;
  bool refunded = false;
};

}  // namespace

TEST(OrderRules, StateTable) {
  const Case cases[] = {
      // Edit: the maker at 0, approvers at 0 and 1 (not with linked documents), nobody after.
      {"sales", OrderAct::Edit, 0, Maker, 0},
      {"sales", OrderAct::Edit, 0, Stranger, -1, kNoRight},
      {"sales", OrderAct::Edit, 1, Maker, -1, kNoRight},
      {"sales", OrderAct::Edit, 1, Approver, 1},
      {"sales", OrderAct::Edit, 1, AllApprover, 1},
      {"sales", OrderAct::Edit, 1, Approver, -1, kLinked, true},
      {"sales", OrderAct::Edit, 2, Admin, -1, kNoEdit},
      {"purchase", OrderAct::Edit, 9, Admin, -1, kNoEdit},
      // Approve: 0 → 1 by approvers only.
      {"sales", OrderAct::Approve, 0, Approver, 1},
      {"sales", OrderAct::Approve, 0, AllApprover, 1},
      {"sales", OrderAct::Approve, 0, MakerCreator, -1, kNoRight},
      {"sales", OrderAct::Approve, 1, Admin, -1, kWrongState},
      {"purchase-refund", OrderAct::Approve, 0, Admin, 1},
      // Deliver: sales 2 → 3 only.
      {"sales", OrderAct::Deliver, 2, Deliverer, 3},
      {"sales", OrderAct::Deliver, 1, Deliverer, -1, kWrongState},
      {"sales", OrderAct::Deliver, 2, Approver, -1, kNoRight},
      {"purchase", OrderAct::Deliver, 2, Admin, -1, kNoRight},
      // Complete: 3 and 4 → 9.
      {"sales", OrderAct::Complete, 3, Completer, 9},
      {"sales", OrderAct::Complete, 4, Completer, 9},
      {"sales-refund", OrderAct::Complete, 3, Completer, 9},
      {"sales", OrderAct::Complete, 2, Completer, -1, kWrongState},
      {"sales", OrderAct::Complete, 3, Approver, -1, kNoRight},
      // Cancel: a sale's delivery, or a purchase's payment (待完成), alone; stock steps with a
      // stock right; 9 back by admins.
      {"sales", OrderAct::Cancel, 3, Canceller, 2},
      {"sales", OrderAct::Cancel, 2, Canceller, -1, kNoRight},
      {"purchase", OrderAct::Cancel, 3, Canceller, 2},
      {"purchase", OrderAct::Cancel, 4, Canceller, 2},
      {"purchase", OrderAct::Cancel, 3, Stranger, -1, kNoRight},
      // ... a sale's and a sales refund's by the stock-in right alone, whatever took stock out.
      {"sales", OrderAct::Cancel, 2, CancelStockIn, 1},
      {"sales", OrderAct::Cancel, 2, CancelStockOut, -1, kNoRight},
      {"sales", OrderAct::Cancel, 2, CancelStock, -1, kNoRight},
      {"sales-refund", OrderAct::Cancel, 2, CancelStockIn, 1},
      {"sales-refund", OrderAct::Cancel, 2, CancelStock, -1, kNoRight},
      {"sales-refund", OrderAct::Cancel, 2, CancelStockOut, -1, kNoRight},
      // ... a paid refund (待完成) keeps its stock-in until its payment is undone.
      {"sales-refund", OrderAct::Cancel, 3, CancelStockIn, -1, kWrongState},
      {"sales-refund", OrderAct::Cancel, 3, Admin, -1, kWrongState},
      // ... the purchase side's by the right of the stock's direction.
      {"purchase", OrderAct::Cancel, 2, CancelStockIn, 1},
      {"purchase", OrderAct::Cancel, 2, CancelStockOut, -1, kNoRight},
      {"purchase-refund", OrderAct::Cancel, 2, CancelStockOut, 1},
      {"purchase-refund", OrderAct::Cancel, 2, CancelStockIn, -1, kNoRight},
      // ... and a paid purchase refund, like a paid sales refund, not at all.
      {"purchase-refund", OrderAct::Cancel, 3, CancelStockOut, -1, kWrongState},
      {"purchase-refund", OrderAct::Cancel, 3, Admin, -1, kWrongState},
      // ... but not a sale's stock-out that goods were taken back from.
      {"sales", OrderAct::Cancel, 2, CancelStockIn, -1, kRefunded, false, 0, true},
      {"purchase", OrderAct::Cancel, 1, CancelStock, -1, kWrongState},
      {"sales", OrderAct::Cancel, 9, Canceller, -1, kNoRight},
      {"sales", OrderAct::Cancel, 9, Admin, 3, "", false, 3},
      {"purchase-refund", OrderAct::Cancel, 9, Admin, 3, "", false, 3},
      {"sales", OrderAct::Cancel, 0, Admin, -1, kWrongState},
      // Void: maker at 0, deleters at 0 and 1, admins any state, never with linked documents.
      {"sales", OrderAct::Void, 0, Maker, 0},
      {"sales", OrderAct::Void, 1, Maker, -1, kNoRight},
      {"sales", OrderAct::Void, 1, Deleter, 1},
      {"sales", OrderAct::Void, 1, AllApprover, 1},
      {"sales", OrderAct::Void, 2, Deleter, -1, kWrongState},
      {"sales", OrderAct::Void, 0, Stranger, -1, kNoRight},
      {"sales", OrderAct::Void, 1, Admin, -1, kLinked, true},
      {"purchase", OrderAct::Void, 1, Admin, 1},
      // Update (sales delivery details and remarks): maker or approvers below 9.
      {"sales", OrderAct::Update, 2, Maker, 2},
      {"sales", OrderAct::Update, 3, Approver, 3},
      {"sales", OrderAct::Update, 9, Admin, -1, kWrongState},
      {"sales", OrderAct::Update, 1, Deleter, -1, kNoRight},
      {"sales-refund", OrderAct::Update, 0, Admin, -1, kNoRight},
  };
  int row = 0;
  for (const auto& c : cases) {
    ++row;
    const auto& kind = *kindOfType(c.kind);
    auto d = decide(kind, c.act, {c.state, c.prev, c.linked, c.refunded}, actor(kind, c.who));
    SCOPED_TRACE("row " + std::to_string(row));
    if (c.expect < 0) {
      EXPECT_EQ(d.refusal, c.refusal);
    } else {
      EXPECT_TRUE(d.allowed()) << d.refusal;
      EXPECT_EQ(d.newState, c.expect);
    }
  }
}
