#pragma once
#include <string>

#include "accounts/password_hasher.h"
#include "core/clock.h"
#include "store/database.h"

namespace pelor {

// The demonstration company "演示公司" (creator "demo"), its branch "演示分公司" where "demo" is
// an admin, and the clerk "demo-clerk" who holds only the sales-order codes. Idempotent.
// `password` is set only when a login is first created.
void seedDemo(store::Database& db, const accounts::PasswordHasher& hasher, const Clock& clock,
              const std::string& password);

}  // namespace pelor
