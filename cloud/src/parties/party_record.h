#pragma once
// What customers and suppliers share: reading a saved form through the writable-field
// whitelist, server-issued codes, the keyword search text, and shaping a stored row.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "actions/params.h"
#include "parties/party_balances.h"
#include "store/dialect.h"

namespace pelor::parties {

struct PartyKind {
  PartyType type;
  std::string table;       // "store" or "supplier"
  std::string codePrefix;  // "KH" or "GY"
  std::string label;       // "客户" or "供应商"
  const store::sql::SearchIndex* search;
  std::vector<std::string> extraTexts;  // further plain text fields the record keeps
};
const PartyKind& customerKind();
const PartyKind& supplierKind();

// The checked fields both kinds have. Everything else the page sends is dropped.
struct PartyForm {
  std::string name, code;
  int64_t state = 1;
  int64_t maxDebt = 0;  // tenths of a fen
  nlohmann::json doc = nlohmann::json::object();
};

// Reads and checks `data`; refuses the first bad field. Picture addresses must name files of
// this company.
PartyForm readPartyForm(const actions::Call& call, const PartyKind& kind,
                        const nlohmann::json& data);

// A name, 1–50 characters, for saves and imports alike.
std::string checkedName(const PartyKind& kind, const std::string& raw);
// Telephone: empty, a mobile number or a fixed-line number.
std::string checkedTelephone(const std::string& raw);
// Whole or fractional fen ≥ 0 → tenths of a fen.
int64_t checkedLimit(const nlohmann::json& value);

// A free code (an empty `code` gets prefix + 6 digits); refuses a code another live record holds.
std::string liveCode(store::Connection& conn, const PartyKind& kind, const std::string& companyId,
                     const std::string& code, const std::string& exceptId);
// Lower-cased name, code, contact, telephone, remark and pinyin initials, for keyword search.
std::string searchText(const PartyForm& form);

// A live row's typed columns merged over its doc, pictures as addresses, money in fen.
nlohmann::json partyJson(const store::Row& row, const std::string& fileBase);

// Keyword (search index), state and `ids` conditions for a list over alias `p`.
struct Filter {
  std::string where;
  store::Params params;  // the company id first
  bool byKeyword = false;
  // What the rows are read from when the search index leads the join; "" for the table alone.
  std::string source;
  void add(std::string sql, store::Params more = {});
  // " FROM table p WHERE <live rows of the company> <where>".
  std::string from(const std::string& table) const;
};
Filter baseFilter(const actions::Call& call, const PartyKind& kind);

// One page of a list, newest first, and the number of all matching rows.
struct ListPage {
  store::Rows rows;
  int64_t total = 0;
};
ListPage listPage(store::Connection& conn, const std::string& table, const std::string& companyId,
                  const Filter& f, const actions::Paging& page);

// A member's name by id ("" when none).
std::string memberName(store::Connection& conn, const std::string& companyId,
                       const std::string& memberId);
bool isMember(store::Connection& conn, const std::string& companyId, const std::string& memberId);

}  // namespace pelor::parties
