#pragma once
// The periodic sweep of rows that only matter for a while: failed sign-ins, SMS sends and
// codes, captchas, phone scenes and sessions past their end. Anonymous calls create such rows,
// so without the sweep they would grow without bound. Temporary files past their day go too.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "store/database.h"

namespace pelor {

// Deletes what has expired at `now`; answers the number of rows removed.
int64_t sweepExpired(store::Connection& conn, int64_t now);

// Runs the sweep every `period` on its own thread until destroyed, and `sweepFiles` with it.
class Housekeeper {
 public:
  using FileSweep = std::function<void(store::Connection& conn)>;
  Housekeeper(store::Database& db, const Clock& clock, std::chrono::milliseconds period,
              FileSweep sweepFiles = {});
  ~Housekeeper();
  Housekeeper(const Housekeeper&) = delete;
  Housekeeper& operator=(const Housekeeper&) = delete;

 private:
  void loop();

  store::Database& db_;
  const Clock& clock_;
  std::chrono::milliseconds period_;
  FileSweep sweepFiles_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pelor
