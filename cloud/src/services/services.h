#pragma once
// The long-lived services every handler may use, built once at start.
#include <optional>
#include <string>

#include "accounts/captcha_service.h"
#include "accounts/login_limits.h"
#include "accounts/password_hasher.h"
#include "accounts/session_service.h"
#include "accounts/sms_service.h"
#include "core/clock.h"
#include "courier/platform.h"
#include "files/file_storage.h"
#include "files/handoff_links.h"
#include "files/storage_quota.h"
#include "scenes/scene_service.h"
#include "store/count_cache.h"

namespace pelor {

struct Services {
  const Clock& clock;
  accounts::PasswordHasher hasher;
  accounts::SessionService sessions;
  accounts::LoginLimits loginLimits;
  accounts::CaptchaService captcha;
  accounts::SmsService sms;
  scenes::SceneService scenes;
  files::FileStorage files;
  files::HandoffLinks handoffs;
  files::StorageQuota storage;
  // Where waybill numbers come from; the start-up puts the configured platform (or, with
  // --dev, the stand-in) in place of this one, which refuses everything.
  std::unique_ptr<courier::Platform> courier = courier::unconfigured();
  store::CountCache orderCounts;  // of the trade document lists

  Services(const Clock& clock, accounts::HashCost cost, accounts::SmsSender smsSender,
           std::optional<std::string> smsTestCode, const std::filesystem::path& fileRoot,
           files::StorageLimits storageLimits = {})
      : clock(clock),
        hasher(cost),
        sessions(clock),
        loginLimits(clock),
        captcha(clock),
        sms(clock, captcha, std::move(smsSender), std::move(smsTestCode)),
        scenes(clock),
        files(fileRoot),
        handoffs(fileRoot.parent_path() / "handoff.key"),
        storage(clock, storageLimits) {}
};

}  // namespace pelor
