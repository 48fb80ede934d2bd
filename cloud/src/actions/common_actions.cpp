/*
 * Registers three actions open to any active company member: creating a scene QR code, reading a
 * scene's state, and listing one level of the region tree. Both scene handlers check the scene
 * name, then scope the scene to the caller's company and user.
 */
#include <algorithm>

#include "actions/function_tables.h"
#include "actions/params.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "services/services.h"

namespace pelor::actions {
namespace {

// A well-formed scene starts with a lowercase letter and has at most 32 characters from a-z, 0-9,
// '_' and '-'; "Order-1" fails on its capital, and "pclogin" is refused even though well formed.
std::string sceneType(const nlohmann::json& data) {
  auto scene = textField(data, "scene");
  auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  bool wellFormed = !scene.empty() && scene.size() <= 32 && scene[0] >= 'a' && scene[0] <= 'z' &&
                    std::all_of(scene.begin(), scene.end(), allowed);
  if (!wellFormed || scene == "pclogin") throw err::badParam("二维码场景错误");
  return scene;
}

// Dereferences `member` unchecked; every action here uses anyMember(), so authorization has set
// it.
scenes::SceneOwner ownerOf(const Call& call) { return {call.member->companyId, call.userId()}; }

nlohmann::json createSceneQrCode(Call& call) {
  auto options = call.data.contains("data") ? call.data["data"] : nlohmann::json::object();
  if (!options.is_object()) throw err::badParam("参数格式错误");
  // Limits the serialised options to 16 KiB.
  if (options.dump().size() > 16 * 1024) throw err::badParam("参数过长");
  return call.services.scenes.create(call.conn, sceneType(call.data), ownerOf(call), options);
}

nlohmann::json getScene(Call& call) {
  auto scene = call.services.scenes.read(call.conn, sceneType(call.data),
                                         textField(call.data, "sceneId"), ownerOf(call));
  return {{"scene", scene.scene},
          {"state", scene.state},
          {"message", scene.message},
          {"data", scene.state == 9 ? scene.data : nlohmann::json::object()}};
}

// One level of the region tree: provinces for an empty `parentCode`, else its children.
nlohmann::json getRegions(Call& call) {
  auto parent = textField(call.data, "parentCode");
  if (parent.size() > 12) throw err::badParam("参数格式错误: parentCode");
  return catalog::regions_under(parent);
}

}  // namespace

void registerCommonActions(ActionTable& table) {
  table.add("common/createSceneQrCode", anyMember(), Tx::Write, createSceneQrCode);
  table.add("common/getScene", anyMember(), Tx::Read, getScene);
  table.add("common/getRegions", anyMember(), Tx::Read, getRegions);
}

}  // namespace pelor::actions
