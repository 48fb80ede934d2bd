/*
 * Periodically deletes short-lived rows that have expired. sweepExpired runs every delete in one
 * write transaction and answers the sum of the removed row counts. Housekeeper's thread calls it
 * once per period on a freshly acquired connection, followed by the optional file sweep. The
 * destructor sets the stop flag under the mutex and notifies the thread, so a pending wait ends at
 * once and the thread can be joined.
 */
#include "app/housekeeping.h"

#include <iostream>

#include "accounts/login_limits.h"
#include "accounts/sms_service.h"
#include "actions/idempotency.h"

namespace pelor {

int64_t sweepExpired(store::Connection& conn, int64_t now) {
  using accounts::LoginLimits;
  using accounts::SmsService;
  return store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
    // Failed sign-ins and SMS sends are kept for a window measured back from `now`
    // (LoginLimits::kWindowMs and a day respectively). The other tables are cleared by their own
    // expiry column.
    return conn.execute("DELETE FROM login_failure WHERE time <= ?",
                        {now - LoginLimits::kWindowMs}) +
           conn.execute("DELETE FROM sms_send WHERE time <= ?", {now - SmsService::kDayMs}) +
           conn.execute("DELETE FROM sms_code WHERE expires <= ?", {now}) +
           conn.execute("DELETE FROM captcha WHERE expires <= ?", {now}) +
           conn.execute("DELETE FROM scene WHERE expires <= ?", {now}) +
           conn.execute("DELETE FROM session WHERE expires <= ?", {now}) +
           actions::sweepIdempotencyKeys(conn, now);
  });
}

Housekeeper::Housekeeper(store::Database& db, const Clock& clock, std::chrono::milliseconds period,
                         FileSweep sweepFiles)
    : db_(db), clock_(clock), period_(period), sweepFiles_(std::move(sweepFiles)), thread_([this] {
        loop();
      }) {}

Housekeeper::~Housekeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Housekeeper::loop() {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns true only once stopping_ is set, and a timeout starts a
  // round. The first sweep therefore runs one period after construction, not at start.
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    // The lock is released during a round so the destructor can set stopping_ without waiting for
    // the sweep. The next wait checks the predicate first, so a stop requested mid-round ends the
    // loop without another period's delay.
    lock.unlock();
    try {
      auto conn = db_.acquire();
      sweepExpired(*conn, clock_.nowMs());
      if (sweepFiles_) sweepFiles_(*conn);
    } catch (const std::exception& e) {
      // A busy database is no reason to stop: the next round sweeps what this one left.
      std::cerr << "[housekeeping] " << e.what() << std::endl;
    }
    lock.lock();
  }
}

}  // namespace pelor
