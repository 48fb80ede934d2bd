// The self-update: `check` asks the release endpoints, `download_and_install` streams the
// package next to the program, verifies its signature and renames it over the program file.
// The service's settings (its `plugins` section) say whether plain http may be used.
#include <map>

#include "app/application.h"
#include "app/test_hooks.h"
#include "install.h"
#include "operations.h"
#include "updater.h"

namespace ruvedoro::ops {

namespace {

// Releases the page may still install; older ones are forgotten.
constexpr std::size_t kKeptReleases = 4;

// UpdaterService keeps state across calls, unlike TableService: check stores each release it
// reports under a new rid, and download_and_install looks that rid up. A page must therefore call
// check before it can install.
class UpdaterService final : public OpsService {
 public:
  UpdaterService() : OpsService("updater") {}

  bool handle(Call& call) override {
    // The comma expression runs the operation and then returns true, so dispatch learns this
    // service answered. Any other wire name returns false.
    if (call.wireName == "plugin:updater|check") return check(call), true;
    if (call.wireName == "plugin:updater|download_and_install") return install(call), true;
    return false;
  }

 private:
  // Settings come from the test hook when one is installed and returns a value, else from the
  // embedded settings. The service's plugins section is applied last, over either source.
  updater::UpdaterSettings updater_settings() const {
    updater::UpdaterSettings out;
    auto* hooks = test_hooks();
    if (auto replaced = hooks ? hooks->updater_settings() : std::nullopt)
      out = updater::parse_updater_settings(*replaced);
    else
      out = updater::embedded_updater_settings();
    updater::apply_plugin_settings(out, settings());
    return out;
  }

  std::optional<updater::Updater> make_updater() const {
    // Both operations need the running version to parse. When it does not, no Updater is made and
    // the call rejects.
    auto current = updater::parse_version(current_application().context.config.version);
    if (!current) return std::nullopt;
    return updater::Updater(updater_settings(), *current);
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
    // The Updater is copied into the background work. The answer lambda holds only a weak pointer
    // to the release store, so it resolves null when the store has gone.
    run_in_background<Result>(
        reply, [updater = *updater] { return updater.check(); },
        [state = std::weak_ptr(state_), reply, current](Result result) {
          if (auto* error = std::get_if<std::string>(&result)) return reply->reject(*error);
          auto& release = std::get<std::optional<updater::Release>>(result);
          auto releases = state.lock();
          if (!release || !releases) return reply->resolve(nullptr);
          // Rids start at 1 and only grow, so a rid never names a second release, even after old
          // ones are dropped.
          const std::int64_t rid = releases->nextRid++;
          reply->resolve({{"rid", rid},
                          {"currentVersion", current},
                          {"version", release->versionText},
                          {"date", release->date},
                          {"body", release->notes},
                          {"rawJson", release->raw}});
          releases->byRid[rid] = std::move(*release);
          // std::map orders by rid, so begin() is the oldest. With kKeptReleases at 4, storing rid
          // 5 erases rid 1, and a later install of rid 1 rejects with "no such update".
          while (releases->byRid.size() > kKeptReleases)
            releases->byRid.erase(releases->byRid.begin());
        });
  }

  void install(Call& call) {
    auto rid = integer_arg(call.args, "rid");
    // onEvent must name a channel. A missing channel, an unknown rid or an unparseable version all
    // reject with the same "no such update".
    auto channel = channel_id(call.args.value("onEvent", nlohmann::json()));
    auto& releases = state_->byRid;
    auto release = rid ? releases.find(*rid) : releases.end();
    auto updater = make_updater();
    if (release == releases.end() || !channel || !updater) {
      call.reply->reject("no such update");
      return;
    }
    const ViewHandle view(call.view);
    const std::int64_t events = *channel;
    // Progress callbacks fire from the background work, so each event is handed to run_on_main
    // before it is sent to the page's channel.
    auto send = [view, events](nlohmann::json event) {
      run_on_main([view, events, event] { send_to_channel(view, events, event); });
    };
    updater::Progress progress{
        [send](std::int64_t length) {
          // A negative length, meaning an unknown size, is reported as 0.
          send({{"event", "Started"}, {"data", {{"contentLength", length < 0 ? 0 : length}}}});
        },
        [send](std::size_t chunk) {
          send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
        }};
    auto reply = call.reply;
    run_in_background<std::optional<std::string>>(
        reply,
        [updater = *updater, release = release->second, progress] {
          // The stop predicate lets the install end early while the worker pool is stopping.
          return updater.install(release, progress, updater::program_path(),
                                 [] { return worker_pool().stopping(); });
        },
        [reply, view, events](std::optional<std::string> error) {
          if (error) return reply->reject(*error);
          // Finished reaches the channel before the reply resolves.
          send_to_channel(view, events, {{"event", "Finished"}});
          reply->resolve(nullptr);
        });
  }

  // Shared with answers still on their way, which may outlive a replaced service.
  struct Releases {
    // Keyed by rid, so iteration starts at the oldest release.
    std::map<std::int64_t, updater::Release> byRid;
    std::int64_t nextRid = 1;
  };
  std::shared_ptr<Releases> state_ = std::make_shared<Releases>();
};

}  // namespace

std::unique_ptr<OpsService> make_updater_service() { return std::make_unique<UpdaterService>(); }

}  // namespace ruvedoro::ops
