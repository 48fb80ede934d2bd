#pragma once
// The command line of pelor-cloud.
#include <filesystem>
#include <optional>
#include <string>

#include "accounts/password_hasher.h"
#include "files/storage_quota.h"
#include "transport/site.h"

namespace pelor {

struct Options {
  std::filesystem::path dataDir;  // the SQLite database and uploaded files
  // A libpq connection string; when set the data lives there instead (files stay in dataDir).
  std::optional<std::string> database;
  transport::Site site;
  bool demo = false;
  std::string demoPassword = "vendalo2026";  // of the demo logins; the README gives it
  std::optional<std::string> smsTestCode;
  accounts::HashCost hashCost = accounts::HashCost::interactive();
  files::StorageLimits storage;
};

// Throws std::invalid_argument with a usage hint on a bad command line.
Options parseOptions(int argc, char** argv);

}  // namespace pelor
