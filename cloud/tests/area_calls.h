#pragma once
// Calls one business area's actions as the page sends them, in one company: `call` answers
// the inner {code, message, data}; `ok` checks the call succeeded and answers its data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_table.h"
#include "actions/dispatcher.h"

namespace pelor::fixture {

struct AreaCalls {
  actions::Dispatcher& dispatcher;
  const actions::ActionTable& table;
  const std::string& companyId;
  const std::string& defaultToken;  // used when a call names no token

  nlohmann::json call(const std::string& action, const nlohmann::json& data,
                      const std::string& token = "") const {
    actions::Envelope env;
    env.action = action;
    env.data = data;
    env.companyId = companyId;
    env.token = token.empty() ? defaultToken : token;
    env.baseUrl = "http://127.0.0.1:5180";
    // As the page reads it: some answers carry their data as prepared text.
    return nlohmann::json::parse(dispatcher.callFunction(table, env).dump());
  }

  nlohmann::json ok(const std::string& action, const nlohmann::json& data,
                    const std::string& token = "") const {
    auto answer = call(action, data, token);
    EXPECT_EQ(answer["code"], 0) << action << ": " << answer.dump();
    return answer["data"];
  }
};

}  // namespace pelor::fixture
