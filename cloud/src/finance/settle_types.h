#pragma once
// The settle types of money documents: which family a type belongs to, which party it deals
// with, which orders its lines settle and which way its account moves. Everything that differs
// between receipts, payments and charge-offs is read from here.
#include <string>
#include <string_view>

namespace pelor::finance {

enum class Family { Receipt, Payment, Chargeoff };
enum class PartyKind { Customer = 1, Supplier = 2 };

struct SettleType {
  int code;
  Family family;
  PartyKind party;
  const char* refOrdersType;     // the orders its lines settle ("" for advances)
  const char* sourceOrdersType;  // charge-offs: the refunds offset against them
  bool advance;
  int accountSign;  // +1 money in, -1 money out, 0 no account
  const char* name;
};

const SettleType* settleTypeOf(int code);

// The family's document type in settle_orders and its permission-code prefix.
const char* ordersTypeOf(Family f);
std::string codePrefixOf(Family f);

}  // namespace pelor::finance
