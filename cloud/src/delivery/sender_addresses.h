#pragma once
// deliver/address/*: the company's sender address book, from which a waybill's sender is
// taken. A sender reaches a delivery order as an address block (see form_fields.h).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::delivery {

struct Sender {
  std::string id;
  nlohmann::json block;  // the address block of a delivery order's `send_man`
};

// The enabled sender with this id.
std::optional<Sender> enabledSender(store::Connection& conn, const std::string& companyId,
                                    const std::string& id);
// The first enabled sender of the book, for orders made without a choice.
std::optional<Sender> defaultSender(store::Connection& conn, const std::string& companyId);

void registerAddressActions(actions::ActionTable& table);

}  // namespace pelor::delivery
