/*
 * Keeps each scene as a row of the scene table. create inserts it at state 0 with an expiry
 * kLifetimeMs ahead, read shows it to its owner, report lets the phone move an open scene (state 0
 * or 1, not expired), and consume closes it. A report of 9 first runs the work registered with
 * onComplete for that scene type in completions_, which can end the scene refused instead.
 */
#include "scenes/scene_service.h"

#include "core/ids.h"
#include "scenes/qr_image.h"

namespace pelor::scenes {

// Any state other than 0, 1 or 9, −1 included, reads as expired.
std::string SceneService::messageFor(int state) {
  switch (state) {
    case 0:
      return "等待扫码";
    case 1:
      return "已扫描二维码，请确认";
    case 9:
      return "扫码成功";
    default:
      return "二维码已失效";
  }
}

nlohmann::json SceneService::create(store::Connection& conn, const std::string& scene,
                                    const SceneOwner& owner, const nlohmann::json& data) const {
  auto now = clock_.nowMs();
  auto id = newId(now);
  // Each create also prunes scenes already expired, so the table does not grow with abandoned
  // codes.
  conn.execute("DELETE FROM scene WHERE expires < ?", {now});
  conn.execute(
      "INSERT INTO scene (_id, scene, company_id, owner_uid, state, data, expires, create_time) "
      "VALUES (?, ?, ?, ?, 0, ?, ?, ?)",
      {id, scene, owner.companyId, owner.userId, data.is_object() ? data.dump() : "{}",
       now + kLifetimeMs, now});
  // The phone app reads the scene type and id from the code.
  return {{"sceneId", id}, {"qrcode", qrPngDataUrl("vendalo://scene/" + scene + "/" + id)}};
}

SceneState SceneService::read(store::Connection& conn, const std::string& scene,
                              const std::string& sceneId, const SceneOwner& owner) const {
  // COALESCE lets the sign-in scene, stored without company or owner, match the empty owner.
  auto row = conn.queryOne(
      "SELECT state, message, data, user_id, expires FROM scene "
      "WHERE _id = ? AND scene = ? AND COALESCE(company_id, '') = ? AND COALESCE(owner_uid, '') = "
      "?",
      {sceneId, scene, owner.companyId, owner.userId});
  if (!row) return {scene, -1, messageFor(-1), nlohmann::json::object(), ""};
  int state = static_cast<int>(row->integer("state"));
  // A completed scene stays readable after expiry so its owner can still collect the result; any
  // other state past expiry reads −1.
  if (state != 9 && row->integer("expires") <= clock_.nowMs()) state = -1;
  // A stored message, a refusal or the used notice, replaces the default text.
  auto message = row->text("message");
  return {scene, state, message.empty() ? messageFor(state) : message,
          nlohmann::json::parse(row->text("data"), nullptr, false), row->text("user_id")};
}

void SceneService::consume(store::Connection& conn, const std::string& sceneId) const {
  // Expires 0 closes it to report and makes read show −1 whatever its state.
  conn.execute("UPDATE scene SET state = -1, message = ?, expires = 0 WHERE _id = ?",
               {std::string("二维码已使用"), sceneId});
}

void SceneService::onComplete(const std::string& scene, Completion completion) {
  completions_[scene] = std::move(completion);
}

bool SceneService::report(store::Connection& conn, const std::string& sceneId, int state,
                          const std::string& userId, const nlohmann::json& data) const {
  auto now = clock_.nowMs();
  if (state == 9) {
    auto open = conn.queryOne(
        "SELECT scene, company_id, owner_uid, data FROM scene WHERE _id = ? AND state IN (0, 1) "
        "AND expires > ?",
        {sceneId, now});
    if (!open) return false;
    auto completion = completions_.find(open->text("scene"));
    if (completion != completions_.end()) {
      CompletedScene done{sceneId,
                          {open->text("company_id"), open->text("owner_uid")},
                          userId,
                          nlohmann::json::parse(open->text("data"), nullptr, false),
                          now};
      // A refusal stores the confirming user and the reason and still answers true, since the
      // report was handled.
      if (auto refusal = completion->second(conn, done); !refusal.empty()) {
        conn.execute("UPDATE scene SET state = -1, user_id = ?, message = ? WHERE _id = ?",
                     {userId, refusal, sceneId});
        return true;
      }
    }
  }
  // True only when a row changed, so a closed or unknown scene answers false; an empty string
  // bound for non-object data keeps the stored data.
  return conn.execute(
             "UPDATE scene SET state = ?, user_id = ?, data = CASE WHEN ? = '' THEN data ELSE ? "
             "END WHERE _id = ? AND state IN (0, 1) AND expires > ?",
             {int64_t{state}, userId, data.is_object() ? data.dump() : std::string(),
              data.is_object() ? data.dump() : std::string(), sceneId, now}) > 0;
}

}  // namespace pelor::scenes
