#pragma once
// Steps finished on a phone (QR sign-in, member binding, a map location): a scene waits at
// state 0, the phone moves it to 1 (scanned), 9 (done) or −1 (refused); it expires after
// five minutes.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/clock.h"
#include "store/database.h"

namespace pelor::scenes {

struct SceneOwner {
  std::string companyId;  // "" for the sign-in scene
  std::string userId;     // "" for the sign-in scene
};

struct SceneState {
  std::string scene;
  int state;
  std::string message;
  nlohmann::json data;
  std::string userId;  // who confirmed on the phone
};

// A scene the phone has just completed, with the data its owner created it with.
struct CompletedScene {
  std::string sceneId;
  SceneOwner owner;
  std::string userId;  // who confirmed on the phone
  nlohmann::json data;
  int64_t now;
};
// The work a completed scene of one type asks of the server, done in the reporting transaction:
// "" when done, else why it was refused (the scene then ends refused with that message).
using Completion = std::function<std::string(store::Connection&, const CompletedScene&)>;

class SceneService {
 public:
  static constexpr int64_t kLifetimeMs = 5 * 60 * 1000;
  explicit SceneService(const Clock& clock) : clock_(clock) {}

  // Answers `{ sceneId, qrcode }`.
  nlohmann::json create(store::Connection& conn, const std::string& scene, const SceneOwner& owner,
                        const nlohmann::json& data) const;
  // The scene as its owner sees it; an unknown, foreign or expired scene reads as −1.
  SceneState read(store::Connection& conn, const std::string& scene, const std::string& sceneId,
                  const SceneOwner& owner) const;
  // Ends a scene that has been used (a QR sign-in issues its session once).
  void consume(store::Connection& conn, const std::string& sceneId) const;
  // Runs `completion` when a scene of type `scene` is completed. Set up before serving.
  void onComplete(const std::string& scene, Completion completion);
  // What the phone reports. False when the scene is unknown or no longer open.
  bool report(store::Connection& conn, const std::string& sceneId, int state,
              const std::string& userId, const nlohmann::json& data) const;

  static std::string messageFor(int state);

 private:
  const Clock& clock_;
  std::unordered_map<std::string, Completion> completions_;
};

}  // namespace pelor::scenes
