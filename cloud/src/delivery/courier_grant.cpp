// The merchant's authorisation on the courier platform. The settings page asks for a one-time
// state (extends/thridparty/getCainiaoAuthState) and opens the platform's grant page with it;
// the platform sends the browser back to the page with an access code and that state, and the
// page posts them (extends/thridparty/doCallbackByCainiao). The return may come in a window
// without the member's session, so the state alone names the company: it is random, kept only
// as a digest, lives an hour and is spent by its first use. A return made inside another
// company's session binds nothing.
#include "actions/params.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "delivery/courier_settings.h"
#include "delivery/delivery_actions.h"
#include "services/services.h"

namespace pelor::delivery {
namespace {

using actions::Call;
using nlohmann::json;

constexpr int64_t kStateLifeMs = 3600 * 1000;
constexpr int64_t kOpenStatesPerCompany = 5;
constexpr const char* kStale = "授权已失效，请重新发起授权";

json getCainiaoAuthState(Call& call) {
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  auto state = crypto::randomHex(16);
  call.conn.execute("DELETE FROM courier_grant WHERE expires <= ?", {now});
  // A few open at once (two tabs), never an unbounded pile.
  call.conn.execute(
      "DELETE FROM courier_grant WHERE company_id = ? AND state_hash NOT IN (SELECT state_hash "
      "FROM courier_grant WHERE company_id = ? ORDER BY expires DESC LIMIT ?)",
      {company, company, kOpenStatesPerCompany - 1});
  call.conn.execute(
      "INSERT INTO courier_grant (state_hash, company_id, user_id, expires) VALUES (?, ?, ?, ?)",
      {crypto::sha256Hex(state), company, call.userId(), now + kStateLifeMs});
  return {{"ext", state}, {"appKey", call.services.courier->appKey()}};
}

// The company the state was issued to, spending the state.
std::string spendState(Call& call, const std::string& state) {
  return actions::writeStep(call, [&] {
    auto hash = crypto::sha256Hex(state);
    auto now = call.services.clock.nowMs();
    auto row = call.conn.queryOne(
        "SELECT company_id FROM courier_grant WHERE state_hash = ? AND expires > ?", {hash, now});
    if (!row) throw err::refused(kStale);
    auto company = row->text("company_id");
    if (!call.companyId.empty() && call.companyId != company)
      throw err::refused("授权信息与当前商户不符");
    if (call.conn.execute("DELETE FROM courier_grant WHERE state_hash = ?", {hash}) == 0)
      throw err::refused(kStale);
    return company;
  });
}

json doCallbackByCainiao(Call& call) {
  auto data =
      call.data.contains("data") && call.data["data"].is_object() ? call.data["data"] : call.data;
  auto appKey = actions::textField(data, "appkey");
  auto accessCode = actions::textField(data, "accessCode");
  auto state = actions::textField(data, "ext");
  auto expected = call.services.courier->appKey();
  if (expected.empty() || appKey != expected) throw err::refused("授权应用不匹配");
  if (accessCode.empty() || accessCode.size() > 200) throw err::refused("缺少授权码");
  if (state.size() != 32) throw err::refused(kStale);
  auto company = spendState(call, state);
  auto grant = call.services.courier->exchange(accessCode, call.services.clock.nowMs());
  actions::writeStep(call, [&] {
    storeCourierToken(call.conn, company, grant.token, grant.expiresMs,
                      call.services.clock.nowMs());
  });
  return nullptr;
}

}  // namespace

void registerGrantActions(actions::ActionTable& table) {
  using actions::Tx;
  table.add("extends/thridparty/getCainiaoAuthState", actions::adminOnly(), Tx::Write,
            getCainiaoAuthState);
  table.add("extends/thridparty/doCallbackByCainiao", actions::publicAccess(), Tx::Own,
            doCallbackByCainiao);
}

}  // namespace pelor::delivery
