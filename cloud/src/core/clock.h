#pragma once
// One injectable clock, so expiry rules can be tested without waiting.
#include <chrono>
#include <cstdint>

namespace pelor {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMs() const = 0;
};

class SystemClock : public Clock {
 public:
  int64_t nowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

}  // namespace pelor
