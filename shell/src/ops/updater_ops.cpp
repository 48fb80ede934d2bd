// The self-update: `check` asks the release endpoints, `download_and_install` fetches the
// package, verifies its signature and replaces the program file.
//
// Test seam, inert unless set: RUVEDORO_TEST_UPDATER_CONFIG=<file> reads the updater settings
// (endpoints, public key) from that JSON file instead of the ones compiled in.
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>

#include "app/application.h"
#include "install.h"
#include "operations.h"
#include "updater.h"

namespace ruvedoro::ops {

namespace {

std::map<std::int64_t, updater::Release>& releases() {
  static std::map<std::int64_t, updater::Release> all;
  return all;
}

updater::UpdaterSettings settings() {
  if (const char* file = std::getenv("RUVEDORO_TEST_UPDATER_CONFIG")) {
    std::ifstream in(file);
    return updater::parse_updater_settings(nlohmann::json::parse(in, nullptr, false));
  }
  return updater::embedded_updater_settings();
}

std::optional<updater::Updater> make_updater() {
  auto current = updater::parse_version(current_application().context.config.version);
  if (!current) return std::nullopt;
  return updater::Updater(settings(), *current);
}

void check(Call& call) {
  auto updater = make_updater();
  if (!updater) {
    call.reply->reject("the running version is not a semantic version");
    return;
  }
  auto reply = call.reply;
  const std::string current = current_application().context.config.version;
  using Result = std::variant<std::optional<updater::Release>, std::string>;
  run_in_background<Result>([updater = *updater] { return updater.check(); },
                            [reply, current](Result result) {
                              if (auto* error = std::get_if<std::string>(&result)) {
                                reply->reject(*error);
                                return;
                              }
                              auto& release = std::get<std::optional<updater::Release>>(result);
                              if (!release) {
                                reply->resolve(nullptr);
                                return;
                              }
                              static std::int64_t nextRid = 1;
                              const std::int64_t rid = nextRid++;
                              reply->resolve({{"rid", rid},
                                              {"currentVersion", current},
                                              {"version", release->versionText},
                                              {"date", release->date},
                                              {"body", release->notes},
                                              {"rawJson", release->raw}});
                              releases()[rid] = std::move(*release);
                            });
}

void download_and_install(Call& call) {
  auto rid = call.args.find("rid");
  auto channel = channel_id(call.args.value("onEvent", nlohmann::json()));
  auto release = rid != call.args.end() && rid->is_number_integer()
                     ? releases().find(rid->get<std::int64_t>())
                     : releases().end();
  auto updater = make_updater();
  if (release == releases().end() || !channel || !updater) {
    call.reply->reject("no such update");
    return;
  }
  const ViewHandle view(call.view);
  const std::int64_t events = *channel;
  auto send = [view, events](nlohmann::json event) {
    run_on_main([view, events, event] { send_to_channel(view, events, event); });
  };
  updater::Progress progress{
      [send](std::int64_t length) {
        send({{"event", "Started"}, {"data", {{"contentLength", length < 0 ? 0 : length}}}});
      },
      [send](std::size_t chunk) {
        send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
      }};
  auto reply = call.reply;
  run_in_background<std::optional<std::string>>(
      [updater = *updater, release = release->second, progress]() -> std::optional<std::string> {
        auto bytes = updater.download(release, progress);
        if (auto* error = std::get_if<std::string>(&bytes)) return *error;
        return updater::replace_file_atomically(updater::program_path(), std::get<0>(bytes));
      },
      [reply, view, events](std::optional<std::string> error) {
        if (error) {
          reply->reject(*error);
          return;
        }
        send_to_channel(view, events, {{"event", "Finished"}});
        reply->resolve(nullptr);
      });
}

constexpr std::array kOperations = {
    Operation{"plugin:updater|check", check},
    Operation{"plugin:updater|download_and_install", download_and_install},
};

}  // namespace

std::span<const Operation> updater_operations() { return kOperations; }

}  // namespace ruvedoro::ops
